#include "tools/clReportExport/ReportImages.h"

#include "core/AtomicFile.h"

#include <cstdio>

namespace lumo::reportgen {
namespace {

// The bytes of a file name the report data gives as UTF-8 text when the name was not UTF-8:
// the writer put each byte in as the character of the same number. Empty when the text holds
// a character past U+00FF, so it cannot have come from such a name.
std::string singleBytesOf(const std::string& utf8) {
    std::string bytes;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
            bytes += static_cast<char>(((c & 0x03) << 6) | (utf8[++i] & 0x3F));
        } else {
            return {};
        }
    }
    return bytes;
}

// A picture read by the bytes of its name: the name as written, else its single-byte form.
QImage loadImage(const std::string& path) {
    const std::string single = singleBytesOf(path);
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
    const std::string single = singleBytesOf(path);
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
