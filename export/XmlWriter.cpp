/*
 * Builds XML by appending to a string the caller owns, so the order of calls is the order of the
 * output. Each Write call puts one element on one line: open writes the tabs and start tag, an
 * escaping function or number formatter adds the content, and close ends the line. OpenTag and
 * CloseTag write lines of their own and move level_, which sets the tabs of the lines that follow.
 * Element names go out unescaped, so they must already be valid XML names.
 */
#include "export/XmlWriter.h"

#include "core/CFormat.h"
#include "core/TextEncoding.h"

#include <charconv>

namespace lumo {

std::string EscapeXmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    appendEscapedXml(out, text);
    return out;
}

namespace {

// The five characters XML writes as entities; false for every other character.
bool appendEntity(std::string& out, unsigned char c) {
    switch (c) {
    case '&':
        out += "&amp;";
        return true;
    case '<':
        out += "&lt;";
        return true;
    case '>':
        out += "&gt;";
        return true;
    case '\'':
        out += "&apos;";
        return true;
    case '"':
        out += "&quot;";
        return true;
    default:
        return false;
    }
}

} // namespace

void appendEscapedXml(std::string& out, std::string_view text) {
    for (const char ch : text) {
        // A plain char may be signed, and a byte such as 0xD8 would then be negative and miss the
        // range tests below.
        const auto c = static_cast<unsigned char>(ch);
        if (appendEntity(out, c)) continue;
        if (c >= 0x80) {
            // The unassigned bytes read as C1 control characters: dropped like the others.
            if (const char32_t u = codePageCharacter(c); u >= 0xA0) out += codePageToUtf8({&ch, 1});
        } else if ((c >= 0x20 && c <= 0x7E) || c == '\r' || c == '\n') {
            out += ch;
        }
    }
}

void appendEscapedUtf8Xml(std::string& out, std::string_view text) {
    // The text is judged as a whole: one malformed sequence, U+FFFE or U+FFFF sends every byte
    // through the code page, so a two-byte character elsewhere in it comes out as two.
    if (!isUtf8(text) || text.find("\xEF\xBF\xBE") != std::string_view::npos ||
        text.find("\xEF\xBF\xBF") != std::string_view::npos) {
        appendEscapedXml(out, text);
        return;
    }
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (appendEntity(out, c)) continue;
        // Bytes of a multi-byte character are all 0x80 or above, so this test never splits one.
        if (c >= 0x20 ? c != 0x7F : (c == '\r' || c == '\n')) out += ch;
    }
}

void appendXmlFileName(std::string& out, std::string_view name) {
    // U+FFFE and U+FFFF are UTF-8 but no XML characters: such a name goes byte for byte too.
    const bool asUtf8 = isUtf8(name) && name.find("\xEF\xBF\xBE") == std::string_view::npos &&
                        name.find("\xEF\xBF\xBF") == std::string_view::npos;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (appendEntity(out, c)) continue;
        // An XML reader turns a raw CR into LF, so these three go as references to come back as
        // the same bytes.
        switch (c) {
        case '\t':
            out += "&#9;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            if (c < 0x20) break;
            if (c < 0x80 || asUtf8)
                out += ch;
            else
                out += codePageToUtf8({&ch, 1});
        }
    }
}

void XmlWriter::indent() {
    // A surplus CloseTag takes level_ below 0; without the clamp the cast would ask for a huge
    // number of tabs.
    out_.append(static_cast<std::size_t>(level_ > 0 ? level_ : 0), '\t');
}

void XmlWriter::OpenTag(std::string_view name) {
    indent();
    out_ += '<';
    out_ += name;
    out_ += ">\r\n";
    ++level_;
}

void XmlWriter::CloseTag(std::string_view name) {
    // Stepping back first puts the end tag in the same column as its start tag.
    --level_;
    indent();
    out_ += "</";
    out_ += name;
    out_ += ">\r\n";
}

void XmlWriter::open(std::string_view name) {
    indent();
    out_ += '<';
    out_ += name;
    out_ += '>';
}

void XmlWriter::close(std::string_view name) {
    out_ += "</";
    out_ += name;
    out_ += ">\r\n";
}

void XmlWriter::WriteText(std::string_view name, std::string_view text) {
    open(name);
    appendEscapedXml(out_, text);
    close(name);
}

void XmlWriter::WriteUtf8Text(std::string_view name, std::string_view text) {
    open(name);
    appendEscapedUtf8Xml(out_, text);
    close(name);
}

void XmlWriter::WriteFileName(std::string_view name, std::string_view path) {
    open(name);
    appendXmlFileName(out_, path);
    close(name);
}

// Numbers need no escaping: they go straight into the output.
void XmlWriter::WriteDouble(std::string_view name, double value) {
    WriteFixed(name, value, 4);
}

void XmlWriter::WriteFixed(std::string_view name, double value, int precision) {
    open(name);
    appendFixed(out_, value, precision);
    close(name);
}

void XmlWriter::WriteInt(std::string_view name, int value) {
    open(name);
    // The longest int, -2147483648, takes 11 characters, so the conversion cannot run out of room.
    // to_chars writes no terminator; r.ptr marks the end.
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out_.append(buf, r.ptr);
    close(name);
}

} // namespace lumo
