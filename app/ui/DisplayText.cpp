/*
 * Prepares text for Qt widgets, either by rewriting carriage returns as line feeds or by decoding
 * code-page bytes to UTF-8.
 */
#include "app/ui/DisplayText.h"

#include "core/TextEncoding.h"

namespace lumo {

QString displayText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out.push_back(text[i]);
            continue;
        }
        out.push_back('\n');
        // CR LF gives one break, not two.
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return QString::fromStdString(out);
}

QString recordText(std::string_view bytes) {
    return QString::fromStdString(codePageToUtf8(bytes));
}

} // namespace lumo
