#pragma once
// Record texts are single-byte, in the Windows-1252 code page the device and the record files
// use (0xB0 is the degree sign, 0xD8 the reports' phase sign). The workbook wants UTF-8.

#include <string>
#include <string_view>

namespace lumo {

// Every byte becomes its Windows-1252 character in UTF-8. The five bytes that code page leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control characters of the same number,
// as the Windows conversion does, so no byte is lost.
std::string singleByteToUtf8(std::string_view text);

// Whether text is well-formed UTF-8. Texts of the operating system (file names) are UTF-8
// already; a record text in the single-byte code page practically never is, once it holds a
// byte from 0x80 up.
bool isUtf8(std::string_view text);

} // namespace lumo
