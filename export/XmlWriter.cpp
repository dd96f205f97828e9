#include "XmlWriter.h"

#include "CFormat.h"

namespace lumo {

std::string EscapeXmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\'': out += "&apos;"; break;
        case '"': out += "&quot;"; break;
        case 0xD8: out += "\xC3\x98"; break;
        default:
            if ((c >= 0x20 && c <= 0x7E) || c == '\r' || c == '\n') out += static_cast<char>(c);
        }
    }
    return out;
}

void XmlWriter::indent() { out_.append(static_cast<std::size_t>(level_ > 0 ? level_ : 0), '\t'); }

void XmlWriter::OpenTag(std::string_view name) {
    indent();
    out_ += '<';
    out_ += name;
    out_ += ">\r\n";
    ++level_;
}

void XmlWriter::CloseTag(std::string_view name) {
    --level_;
    indent();
    out_ += "</";
    out_ += name;
    out_ += ">\r\n";
}

void XmlWriter::WriteText(std::string_view name, std::string_view text) {
    indent();
    out_ += '<';
    out_ += name;
    out_ += '>';
    out_ += EscapeXmlText(text);
    out_ += "</";
    out_ += name;
    out_ += ">\r\n";
}

void XmlWriter::WriteDouble(std::string_view name, double value) {
    WriteText(name, cformat("%.4lf", value));
}

void XmlWriter::WriteInt(std::string_view name, int value) { WriteText(name, cformat("%d", value)); }

} // namespace lumo
