/*
 * Serves the engine over a pseudo-terminal from a thread of its own. Start opens both ends and
 * launches run, which polls the master end, feeds what arrives to the engine and queues the
 * replies, changed by the current faults, until they are due to be written. Stop wakes that thread
 * through a pipe and joins it. The queue is local to run; other threads influence it through the
 * fault settings, under their mutex, and Quiet sees its progress in busy_.
 */
#include "tools/lumo-devsim/PtyServer.h"

#include "core/AtomicFile.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace lumo::sim {
namespace {
using Clock = std::chrono::steady_clock;
}

PtyServer::PtyServer(DeviceEngine& engine) : engine_(engine) {}

PtyServer::~PtyServer() {
    Stop();
}

void PtyServer::SetFaults(const Faults& f) {
    std::lock_guard l(faultsMutex_);
    faults_ = f;
}

bool PtyServer::Start(std::string& error) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        error = "cannot create a pseudo-terminal: " + systemErrorText(errno);
        return false;
    }
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) {
        error = "cannot name the pseudo-terminal";
        return false;
    }
    slavePath_ = name;
    // Kept open here until Stop, so that a client closing its end does not hang up the master.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        error = std::string("cannot open ") + name + ": " + systemErrorText(errno);
        return false;
    }
    termios tio{};
    ::tcgetattr(slave_, &tio);
    ::cfmakeraw(&tio); // no echo, no CR/LF translation: the line is a byte pipe
    ::tcsetattr(slave_, TCSANOW, &tio);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        error = "cannot create a pipe";
        return false;
    }
    // Started last, because run uses master_ and stopPipe_ without a lock.
    thread_ = std::thread([this] { run(); });
    return true;
}

void PtyServer::Stop() {
    if (thread_.joinable()) {
        const char c = 'q';
        (void)!::write(stopPipe_[1], &c, 1);
        // Joined before the descriptors are closed, since run still polls them. A second call
        // finds nothing left to do.
        thread_.join();
    }
    for (int* fd : {&master_, &slave_, &stopPipe_[0], &stopPipe_[1]})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

bool PtyServer::Quiet() const {
    if (!thread_.joinable() || master_ < 0) return true;
    // The queue first, then the flag: the flag is raised before input is read, so input read
    // between the two looks is seen in the flag.
    int queued = 0;
    if (::ioctl(master_, FIONREAD, &queued) == 0 && queued > 0) return false;
    return !busy_;
}

void PtyServer::run() {
    struct Pending {
        std::string bytes;
        std::size_t pos = 0;
        Clock::time_point notBefore;
    };
    std::deque<Pending> queue;
    Clock::time_point paceNext = Clock::now();
    unsigned noiseSeed = 1;
    char buf[4096];

    for (;;) {
        Faults f;
        {
            std::lock_guard l(faultsMutex_);
            f = faults_;
        }
        const auto now = Clock::now();
        int timeoutMs = 100;
        bool due = false;
        if (!queue.empty()) {
            auto at = queue.front().notBefore;
            if (f.bytesPerSecond > 0 && paceNext > at) at = paceNext;
            if (at <= now)
                due = true;
            else
                timeoutMs = static_cast<int>(
                    std::chrono::ceil<std::chrono::milliseconds>(at - now).count());
        }
        // POLLOUT is asked for only when a reply is due; a writable terminal would otherwise end
        // each wait at once and the loop would spin.
        pollfd p[2] = {{master_, static_cast<short>(POLLIN | (due ? POLLOUT : 0)), 0},
                       {stopPipe_[0], POLLIN, 0}};
        if (::poll(p, 2, due ? -1 : timeoutMs) < 0 && errno != EINTR) return;
        if (p[1].revents) return;
        {
            // Faults asked for while we waited apply to the input that woke us.
            std::lock_guard l(faultsMutex_);
            f = faults_;
        }

        if (p[0].revents & POLLIN) {
            busy_ = true;
            // One read may end inside a command; the engine keeps its state, so the next read goes
            // on from there.
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0) {
                bytesIn_ += static_cast<std::uint64_t>(n);
                for (const Reply& r :
                     engine_.Feed(std::string_view(buf, static_cast<std::size_t>(n)))) {
                    // An attention starts the device afresh: a reply still going out is dropped.
                    if (r.command == 'B') queue.clear();
                    std::string bytes = applyFaults(f, r, noiseSeed);
                    if (bytes.empty()) continue;
                    const int delay = faultApplies(f, r) ? f.delayMs : 0;
                    queue.push_back(
                        {std::move(bytes), 0, Clock::now() + std::chrono::milliseconds(delay)});
                }
            }
        }
        if (due && (p[0].revents & POLLOUT) && !queue.empty()) {
            Pending& front = queue.front();
            std::size_t chunk = front.bytes.size() - front.pos;
            // A paced reply goes out in slices of a hundredth of a second: 1920 bytes per second
            // gives 19 bytes, and max keeps a slow rate such as 50 at one byte rather than none.
            if (f.bytesPerSecond > 0)
                chunk = std::min<std::size_t>(chunk, std::max(1, f.bytesPerSecond / 100));
            const ssize_t w = ::write(master_, front.bytes.data() + front.pos, chunk);
            if (w > 0) {
                bytesOut_ += static_cast<std::uint64_t>(w);
                front.pos += static_cast<std::size_t>(w);
                if (f.bytesPerSecond > 0) {
                    // The next slice is timed from the planned moment, with at most 1 ms of
                    // lateness made up, so a pause is not followed by a burst. Writing 19 bytes at
                    // 1920 per second moves paceNext on by 9895 microseconds.
                    const auto start =
                        std::max(paceNext, Clock::now() - std::chrono::milliseconds(1));
                    paceNext = start + std::chrono::microseconds(w * 1000000LL / f.bytesPerSecond);
                }
                if (front.pos == front.bytes.size()) queue.pop_front();
            }
        }
        // Lowered only once the queue is empty, so Quiet stays false while a delayed reply waits.
        busy_ = !queue.empty();
    }
}

} // namespace lumo::sim
