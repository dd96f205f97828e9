#pragma once
// Message texts carry the device's and the record's line ends (CR, or CR LF). A Qt label or
// message box breaks lines only at LF, so every such text passes through here on its way to
// a widget.

#include <QString>

#include <string>
#include <string_view>

namespace lumo {

// CR LF and a lone CR become LF; the rest is kept as it is (UTF-8).
QString displayText(const std::string& text);

// A record's or a device's text (code-page bytes, core/TextEncoding.h) for a widget.
QString recordText(std::string_view bytes);

} // namespace lumo
