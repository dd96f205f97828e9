/*
 * Words the message for a failed open by reading the file once more.
 */
#include "app/OpenFailure.h"

#include "core/AtomicFile.h"
#include "core/CFormat.h"
#include "core/TextEncoding.h"

namespace lumo {

std::string unableToOpenMessage(const std::string& path) {
    std::string why;
    // A read that succeeds means the content is at fault; one that fails has its reason in why.
    const std::string reason =
        readWholeFile(path, kMaxReadBytes, why)
            ? std::string("It is not a test record (no record, device-image or legacy text "
                          "file, or damaged).")
            : "It cannot be read: " + why + ".";
    return cformat("Unable to open test file %s\n%s", fileNameToUtf8(path).c_str(), reason.c_str());
}

} // namespace lumo
