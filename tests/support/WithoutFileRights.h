#pragma once
// Runs a function on a thread of its own that file permissions bind, so a folder made
// unreadable with chmod 000 is unreadable to it even when the tests run as root: root's
// thread gives up the capabilities that pass every permission (CAP_DAC_OVERRIDE,
// CAP_DAC_READ_SEARCH). Capabilities are a thread's own on Linux, so the rest of the test
// keeps them; threads the function starts inherit the loss.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

namespace lumo::test {

template <class F> void runWithoutFileRights(F&& fn) {
    std::thread worker([&fn] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) == 0) {
            for (unsigned cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
                data[cap / 32].effective &= ~(1u << (cap % 32));
            ::syscall(SYS_capset, &header, data);
        }
        fn();
    });
    worker.join();
}

} // namespace lumo::test
