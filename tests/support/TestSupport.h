#pragma once
// Shared test helpers: a temporary folder, restoring the record settings, a decimal-comma
// locale.

#include "records/RecordSettings.h"

#include <clocale>
#include <filesystem>
#include <random>
#include <string>

namespace lumo::test {

class TempDir {
  public:
    TempDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("lumo-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// Switches LC_ALL to a decimal-comma locale for the scope; available() says whether the
// machine has one (scripts/test generates de_DE.UTF-8).
class DecimalCommaLocale {
  public:
    DecimalCommaLocale() {
        const char* prev = std::setlocale(LC_ALL, nullptr);
        saved_ = prev ? prev : "C";
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"}) {
            if (std::setlocale(LC_ALL, name)) {
                ok_ = true;
                break;
            }
        }
    }
    ~DecimalCommaLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
    bool available() const { return ok_; }

  private:
    std::string saved_;
    bool ok_ = false;
};

} // namespace lumo::test
