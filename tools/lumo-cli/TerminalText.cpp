#include "tools/lumo-cli/TerminalText.h"

#include "core/CFormat.h"
#include "core/TextEncoding.h"

namespace lumo::cli {

std::string shownText(std::string_view text) {
    std::string out;
    for (const char32_t c : textCharacters(text)) {
        if (c == U'\\')
            out += "\\\\";
        else if (c == U'\t')
            out += "\\t";
        else if (c == U'\n')
            out += "\\n";
        else if (c == U'\r')
            out += "\\r";
        else if (c < 0x20 || (c >= 0x7f && c < 0xa0))
            out += cformat("\\x%02X", static_cast<unsigned>(c));
        else
            appendUtf8(out, c);
    }
    return out;
}

CLI::Validator utf8TextValidator() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            if (isUtf8(value)) return {};
            return "\"" + shownText(value) + "\" is not UTF-8 text";
        },
        "TEXT");
}

void addCtArguments(CLI::App& command, std::string& manufacturer, std::string& serial) {
    command
        .add_option("MANUFACTURER", manufacturer,
                    "the CT's manufacturer as the record header carries it (may be \"\")")
        ->check(utf8TextValidator())
        ->required();
    command.add_option("SERIAL", serial, "the CT's serial number as the record header carries it")
        ->check(utf8TextValidator())
        ->required();
}

} // namespace lumo::cli
