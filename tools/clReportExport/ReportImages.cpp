#include "tools/clReportExport/ReportImages.h"

#include "core/AtomicFile.h"
#include "core/TextEncoding.h"

#include <cstdio>

namespace lumo::reportgen {
namespace {

// A name the report data gives as UTF-8 may stand for a name that was not UTF-8: the writer
// put each byte in as its code-page character (fileNameToUtf8), and utf8ToCodePage gives the
// bytes back (nothing when the text holds a character outside the code page, so it cannot have
// come from such a name). A picture is read by the name as written, else by those bytes.
QImage loadImage(const std::string& path) {
    const std::string single = utf8ToCodePage(path).value_or(std::string());
    for (const std::string* name : {&path, &single}) {
        if (name->empty() || (name == &single && single == path)) continue;
        const auto bytes = readWholeFile(*name);
        if (!bytes) continue;
        QImage img;
        if (img.loadFromData(reinterpret_cast<const uchar*>(bytes->data()),
                             static_cast<int>(bytes->size())))
            return img;
    }
    return {};
}

} // namespace

const QImage* Images::get(const std::string& path, bool optional) {
    if (path.empty()) return nullptr;
    auto it = cache.find(path);
    if (it == cache.end()) {
        QImage img = loadImage(path);
        if (img.isNull()) {
            if (missing.empty() && !optional) missing = path;
            return nullptr;
        }
        it = cache.emplace(path, std::move(img)).first;
    }
    return &it->second;
}

bool Images::check(const std::string& path) {
    if (path.empty()) return false;
    const std::string single = utf8ToCodePage(path).value_or(std::string());
    for (const std::string* name : {&path, &single}) {
        if (name->empty()) continue;
        if (std::FILE* f = std::fopen(name->c_str(), "rb")) {
            std::fclose(f);
            return true;
        }
    }
    if (missing.empty()) missing = path;
    return false;
}

QColor Images::swatch(const std::string& path) {
    const QImage* img = get(path);
    return img ? img->pixelColor(img->width() / 2, img->height() / 2) : QColor();
}

} // namespace lumo::reportgen
