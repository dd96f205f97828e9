/*
 * Hands one parsed library location to the feeder for adds and to a connection made on demand for
 * questions, and drops that connection and the cached history answer when the location is set
 * again.
 */
#include "app/AppLibrary.h"

#include "core/TextEncoding.h"
#include "records/PlanJson.h"
#include "records/luTest.h"

namespace lumo {

void AppLibrary::setUrl(const std::string& url) {
    const LibraryLocationParse parsed = parseLibraryUrl(url);
    where_ = parsed.location;
    urlError_ = parsed.error;
    if (where_) feeder_.setLocation(*where_);
    queries_.reset();
    cached_ = false;
}

void AppLibrary::add(const std::string& path, const RecordSettings& settings) {
    if (!where_ || path.empty()) return;
    feeder_.add(path, settings);
}

bool AppLibrary::hasHistory(const luTest& record) {
    const std::string manufacturer = trimmedText(codePageToUtf8(record.manufacturer));
    const std::string serial = trimmedText(codePageToUtf8(record.serialnumber));
    if (serial.empty()) return false;
    // The line break keeps the parts apart: "AB" with "C" and "A" with "BC" give different keys.
    const std::string ct = manufacturer + '\n' + serial;
    const std::size_t adds = feeder_.addCount();
    if (cached_ && ct == cachedCt_ && adds == cachedAdds_) return cachedAnswer_;
    cached_ = true;
    cachedCt_ = ct;
    cachedAdds_ = adds;
    cachedAnswer_ = false;
    // A library the feeder cannot reach is not asked from the window: it would only wait.
    if (!feeder_.lastError().empty()) return false;
    if (RecordLibrary* library = queries()) {
        const auto count = library->recordCount(manufacturer, serial);
        // The shown record may itself be the one counted, so 1 means no and 2 means yes; a failed
        // count is no.
        cachedAnswer_ = count && *count > 1;
    }
    return cachedAnswer_;
}

RecordLibrary* AppLibrary::queries() {
    if (!where_) return nullptr;
    if (!queries_) queries_ = std::make_unique<RecordLibrary>(*where_);
    // A connection that does not open stays in queries_, where error() reads its message.
    return queries_->open() ? queries_.get() : nullptr;
}

std::string AppLibrary::error() const {
    if (!where_) return urlError_;
    return queries_ ? queries_->error() : std::string();
}

} // namespace lumo
