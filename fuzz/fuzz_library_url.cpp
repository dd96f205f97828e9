// The record library's URL from Application Setup and lumo-cli --library: a text either
// names a library or is refused with a message, never both; a server it names is named
// again, the same, by the URL the messages show for it.
#include "library/LibraryLocation.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    const lumo::LibraryLocationParse parsed = lumo::parseLibraryUrl(url);
    if (parsed.location.has_value() == !parsed.error.empty()) __builtin_trap();
    if (!parsed.location) {
        if (parsed.error.rfind("The library URL \"", 0) != 0) __builtin_trap();
        return 0;
    }
    const lumo::LibraryLocation& l = *parsed.location;
    if (l.engine != lumo::LibraryEngine::PostgreSQL) return 0;
    const lumo::LibraryLocationParse again = lumo::parseLibraryUrl(l.name());
    if (!again.location || again.location->name() != l.name() || again.location->user != l.user ||
        again.location->host != l.host || again.location->port != l.port ||
        again.location->database != l.database)
        __builtin_trap();
    (void)lumo::maskedUrlText(url);
    return 0;
}
