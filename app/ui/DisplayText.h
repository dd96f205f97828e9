#pragma once
// Message texts carry the device's and the record's line ends (CR, or CR LF). A Qt label or
// message box breaks lines only at LF, so every such text passes through here on its way to
// a widget.

#include <QString>

#include <string>

namespace lumo {

// CR LF and a lone CR become LF; the rest is kept as it is (UTF-8).
QString displayText(const std::string& text);

} // namespace lumo
