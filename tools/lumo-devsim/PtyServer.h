#pragma once
// Serves a DeviceEngine on a pseudo-terminal: the PC side opens the terminal's path like a
// serial port. A thread of its own reads the commands and writes the replies, with the
// delay, pace and other faults that are asked for.

#include "tools/lumo-devsim/DeviceEngine.h"
#include "tools/lumo-devsim/Faults.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace lumo::sim {

class PtyServer {
  public:
    explicit PtyServer(DeviceEngine& engine);
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Opens the pseudo-terminal and starts serving. False with a reason in error.
    bool Start(std::string& error);
    void Stop();
    // The terminal's path, e.g. /dev/pts/3.
    const std::string& Path() const { return slavePath_; }

    void SetFaults(const Faults& f);
    std::uint64_t BytesIn() const { return bytesIn_; }
    std::uint64_t BytesOut() const { return bytesOut_; }
    // True while the device has nothing to do: every byte the PC sent has been read and
    // answered, and no reply waits to go out (a delay, a slow line). Bytes still on their way
    // through the terminal's buffers may be missed for a moment.
    bool Quiet() const;

  private:
    void run();

    DeviceEngine& engine_;
    int master_ = -1;
    int slave_ = -1; // held open so the terminal never hangs up between PC sessions
    int stopPipe_[2] = {-1, -1};
    std::string slavePath_;
    std::thread thread_;
    std::mutex faultsMutex_;
    Faults faults_;
    std::atomic<std::uint64_t> bytesIn_{0}, bytesOut_{0};
    std::atomic<bool> busy_{false}; // input taken in, or replies still to send
};

} // namespace lumo::sim
