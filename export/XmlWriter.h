#pragma once
// A writer of indented XML element lines into a caller's string: one tab per level, CR LF
// line ends, text escaped. It writes lines only and never checks that tags balance.

#include <string>
#include <string_view>

namespace lumo {

// A record text (code-page bytes, core/TextEncoding.h) as XML element text in UTF-8: & < > ' "
// escaped, every character from 0xA0 up and the code page's letters and signs of 0x80..0x9F
// kept (0xD8 "Ø", the reports' phase sign, becomes C3 98). Control characters are dropped:
// tab and the others below 0x20 except CR and LF, 0x7F, and the five bytes the code page
// leaves unassigned. A text of any length comes out whole.
std::string EscapeXmlText(std::string_view text);
void appendEscapedXml(std::string& out, std::string_view text);

// A text of our own making, already UTF-8 (the assessment's lines with their degree signs):
// kept whole but for control bytes other than CR and LF, & < > ' " escaped. A text that is
// not UTF-8 goes as appendEscapedXml takes it.
void appendEscapedUtf8Xml(std::string& out, std::string_view text);

// A file name as the system gives it (bytes, not necessarily UTF-8), as XML text that reads
// back to the same bytes: a UTF-8 name goes as it is; any other name goes byte for byte, each
// byte as its code-page character (fileNameToUtf8), which the report generator turns back into
// the byte when the UTF-8 reading names no file. & < > ' "
// are escaped, tab, LF and CR go as character references; the other control bytes, which XML
// cannot carry, are dropped.
void appendXmlFileName(std::string& out, std::string_view name);

class XmlWriter {
  public:
    explicit XmlWriter(std::string& out) : out_(out) {}

    void OpenTag(std::string_view name);
    void CloseTag(std::string_view name);
    void WriteText(std::string_view name, std::string_view text);
    void WriteUtf8Text(std::string_view name, std::string_view text); // appendEscapedUtf8Xml
    void WriteFileName(std::string_view name, std::string_view path); // appendXmlFileName
    void WriteDouble(std::string_view name, double value);            // "%.4lf"
    void WriteInt(std::string_view name, int value);                  // "%d"
    // "%.<precision>f" of a value (also "%W.Pf" for our formats, whose precision is wider).
    void WriteFixed(std::string_view name, double value, int precision);

  private:
    void indent();
    void open(std::string_view name);
    void close(std::string_view name);
    std::string& out_;
    int level_ = 0;
};

} // namespace lumo
