#pragma once
// The release version of the programs ("0.1.0"), set in one place in the build: the
// project's version. Shown by `lumo --version`, `lumo-cli --version` and the About box, and
// given to the Debian package. It is not the version text written into reports.

namespace lumo {

const char* releaseVersion();

} // namespace lumo
