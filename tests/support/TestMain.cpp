// The main of every test program. Each test process gets data and settings folders of its
// own, so no test reads or writes the user's record library, CT ratings or settings, however
// the program is started (scripts/test, ctest, or the binary by hand), and no two test cases
// see each other's library. Tests that need other folders set them themselves.
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

std::filesystem::path makeOwnFolder() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "lumo-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

} // namespace

int main(int argc, char** argv) {
    // Qt takes the first thread that asks for its thread data as the main thread, and keeps
    // the objects it makes for the whole process there (Qt SQL's plugin loader and driver
    // plugins). A test whose first Qt SQL use is on a thread of its own would leave them on a
    // thread that ends, and freeing them at exit then writes to that thread's freed data
    // ("corrupted double-linked list" after the test passed). Adopt this thread first.
    (void)QThread::currentThread();
    testing::InitGoogleTest(&argc, argv);
    const std::filesystem::path own = makeOwnFolder();
    if (!own.empty()) {
        std::filesystem::create_directories(own / "config");
        std::filesystem::create_directories(own / "data");
        ::setenv("XDG_CONFIG_HOME", (own / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (own / "data").c_str(), 1);
    }
    const int status = RUN_ALL_TESTS();
    if (!own.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(own, ec);
    }
    return status;
}
