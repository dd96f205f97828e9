#include "core/ReleaseVersion.h"

// The build defines LUMO_RELEASE_VERSION for this file only, so a new version rebuilds one
// file.
#ifndef LUMO_RELEASE_VERSION
#error "LUMO_RELEASE_VERSION must be defined by the build"
#endif

namespace lumo {

const char* releaseVersion() {
    return LUMO_RELEASE_VERSION;
}

} // namespace lumo
