/*
 * Turns strings and doubles into JSON text and builds nested, indented documents by appending to
 * one string. Keys, values and opening brackets first pass through separate(), which decides from
 * the shared flags and the depth whether a comma, a line break and two spaces per level are due.
 * The caller has to follow a key with exactly one value or begin call and to pair every begin with
 * its end, as the depth and comma state rest on that order.
 */
#include "tools/lumo-cli/Json.h"

#include "core/CFormat.h"

#include <cmath>

namespace lumo::cli {

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c >= 0x7F)
                out += cformat("\\u%04x", c);
            else
                out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

std::string jsonNumber(double value) {
    // JSON has no infinity or NaN; such a value is no figure at all.
    if (!std::isfinite(value)) return "null";
    return cformat("%.17g", value);
}

void JsonWriter::separate() {
    // key() has already set needComma_ for the next member, so without this early return its own
    // value would get a comma and a new line after the colon.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (needComma_) out_ += ',';
    if (depth_ > 0) {
        out_ += '\n';
        out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
    }
}

void JsonWriter::beginObject() {
    separate();
    out_ += '{';
    ++depth_;
    needComma_ = false;
}

void JsonWriter::endObject() {
    --depth_;
    // needComma_ is still false when nothing was written since beginObject(), so an empty object
    // closes as {} on one line.
    if (needComma_) {
        out_ += '\n';
        out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
    }
    out_ += '}';
    needComma_ = true;
}

void JsonWriter::beginArray() {
    separate();
    out_ += '[';
    ++depth_;
    needComma_ = false;
}

void JsonWriter::endArray() {
    --depth_;
    if (needComma_) {
        out_ += '\n';
        out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
    }
    out_ += ']';
    needComma_ = true;
}

void JsonWriter::key(std::string_view name) {
    separate();
    out_ += jsonString(name);
    out_ += ": ";
    afterKey_ = true;
    needComma_ = true;
}

void JsonWriter::value(double v) {
    raw(jsonNumber(v));
}
void JsonWriter::value(int v) {
    raw(std::to_string(v));
}
void JsonWriter::value(std::string_view v) {
    raw(jsonString(v));
}
void JsonWriter::null() {
    raw("null");
}

void JsonWriter::raw(std::string_view json) {
    separate();
    out_ += json;
    needComma_ = true;
}

} // namespace lumo::cli
