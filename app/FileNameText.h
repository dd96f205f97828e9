#pragma once
// The one rule for a file or folder name a person reads: the system's bytes through
// fileNameToUtf8 (a UTF-8 name as it is, any other byte by byte through the record code page),
// so a name shows the same letters in every box, list, caption and message.

#include "core/TextEncoding.h"

#include <QString>

#include <string>
#include <string_view>

namespace lumo {

inline QString fileNameText(std::string_view name) {
    return QString::fromStdString(fileNameToUtf8(name));
}

} // namespace lumo
