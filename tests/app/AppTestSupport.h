#pragma once
// Helpers for the window tests: one widget application for the process, sample record files
// in a temporary folder, a guard that restores the current folder, and a wait that lets the
// window's events run.

#include "records/luTest.h"

#include <QApplication>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace lumo::test {

// Lets the window's events run until done() holds or the limit passes; whether it held. The
// record library answers the window this way, from its own thread.
inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

inline void ensureWidgetApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "lumo_app_gui_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// The bundled three-tap sample record (three tests, each with an error table).
inline std::string sampleRecordPath() {
    return std::string(LUMO_SAMPLES_DIR) + "/three-taps.tst-lumo";
}

inline luTest sampleRecord() {
    luTest r;
    r.load(sampleRecordPath(), RecordSettings{});
    return r;
}

// The sample saved under path with another date (BCD bytes as the device stores them) and
// company; empty company keeps the sample's.
inline bool writeRecord(const std::string& path, std::uint8_t month, std::uint8_t day,
                        std::uint8_t year, std::uint8_t hour, std::uint8_t minute,
                        std::uint8_t second, const std::string& company = {}) {
    luTest r = sampleRecord();
    r.deviceBlock[1] = month;
    r.deviceBlock[2] = day;
    r.deviceBlock[3] = year;
    r.deviceBlock[4] = hour;
    r.deviceBlock[5] = minute;
    r.deviceBlock[6] = second;
    r.decode();
    if (!company.empty()) r.company = company;
    r.writeBack();
    return r.save(path);
}

class CurrentFolderGuard {
  public:
    CurrentFolderGuard() : saved_(std::filesystem::current_path()) {}
    ~CurrentFolderGuard() {
        std::error_code ec;
        std::filesystem::current_path(saved_, ec);
    }

  private:
    std::filesystem::path saved_;
};

} // namespace lumo::test
