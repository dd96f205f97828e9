#pragma once
// The outputs of the automatic export, one row each: page images, XML report data, PDF
// report, report workbook. The automatic export, Application Setup's check boxes, the stored
// settings, Export Selected and lumo-cli export's options are all made from this table, so a
// new output is a row here and its writer in export/AutoExport.cpp's list of writers
// (docs/developers.md, "An output of the automatic export"). The table is plain data, so the
// settings and the command line use it without the writers' libraries.

#include <bitset>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>

namespace lumo {

enum class OutputKind { Images, Xml, Pdf, Workbook };
inline constexpr std::size_t kOutputKinds = 4;

// A choice of outputs.
class OutputSet {
  public:
    OutputSet() = default;
    OutputSet(std::initializer_list<OutputKind> kinds) {
        for (OutputKind k : kinds)
            set(k);
    }
    bool has(OutputKind k) const { return bits_[static_cast<std::size_t>(k)]; }
    void set(OutputKind k, bool on = true) { bits_[static_cast<std::size_t>(k)] = on; }
    bool none() const { return bits_.none(); }
    bool operator==(const OutputSet&) const = default;

  private:
    std::bitset<kOutputKinds> bits_;
};

// When an output on disk is taken as up to date, so the automatic export does not make it
// again (the Export command and --force make it anyway). Times are last-write times in whole
// seconds; nothing when the file is not there.
struct FreshnessCheck {
    std::optional<long long> record, output, reportTemplate;
};
using FreshnessRule = bool (*)(const FreshnessCheck&);

struct OutputKindRow {
    OutputKind id;
    const char* name;      // in messages: "page images", "XML", "PDF", "workbook"
    const char* subFolder; // beside the record (or under the destination)
    const char* extension; // of its file
    // Made when this output is (the PDF is made from the XML, the XML names the images).
    std::optional<OutputKind> madeWith;
    // The setting in "Settings" that turns it on for the automatic export, Application
    // Setup's check box and lumo-cli export's option with its help; all empty for an output
    // that is only made with another.
    const char* settingKey;
    const char* setupLabel;
    const char* option;
    const char* optionHelp;
    FreshnessRule fresh; // nothing: made whenever an output that needs it is
};

// The rows in the order an export makes them.
std::span<const OutputKindRow> outputKinds();
const OutputKindRow& outputKind(OutputKind id);

// The choice with every output the chosen ones are made with: PDF brings the XML, the XML
// brings the page images.
OutputSet withWhatTheyNeed(OutputSet chosen);

// The names of the choosable outputs as a list: "XML, PDF or workbook".
std::string choosableOutputNames(const char* lastJoin);

} // namespace lumo
