/*
 * Asks the password database for the effective user, then the environment, passing over an empty
 * name at each step.
 */
#include "core/LoginName.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace lumo {

std::string loginName() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user with no entry also returns 0, with found left null; the entry's strings lie in
    // buffer, so the name must be copied out on return.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name && *found->pw_name)
        return found->pw_name;
    for (const char* name : {"LOGNAME", "USER"})
        if (const char* v = std::getenv(name); v && *v) return v;
    return "unknown";
}

} // namespace lumo
