#include "export/OutputKinds.h"

#include <array>
#include <vector>

namespace lumo {
namespace {

bool newerThanRecord(const FreshnessCheck& t) {
    return t.output && t.record && *t.output > *t.record;
}

// The PDF also shows the template (the logo among it): a newer template makes it again.
bool newerThanRecordAndTemplate(const FreshnessCheck& t) {
    return newerThanRecord(t) && t.reportTemplate && *t.output > *t.reportTemplate;
}

constexpr std::array<OutputKindRow, kOutputKinds> kRows = {{
    {OutputKind::Images, "page images", "Xml", ".bmp", OutputKind::Xml, nullptr, nullptr, nullptr,
     nullptr, nullptr},
    {OutputKind::Xml, "XML", "Xml", ".xml", OutputKind::Pdf, "AutoExportXml", "Xml", "--xml",
     "the page images and the XML report data", newerThanRecord},
    {OutputKind::Pdf, "PDF", "pdf", ".pdf", std::nullopt, "AutoExportPdf", "PDF", "--pdf",
     "the PDF report (made from the XML by the report generator)", newerThanRecordAndTemplate},
    {OutputKind::Workbook, "workbook", "Excel", ".xlsx", std::nullopt, "AutoExportExcel", "Excel",
     "--xlsx", "the report workbook", newerThanRecord},
}};

} // namespace

std::span<const OutputKindRow> outputKinds() {
    return kRows;
}

const OutputKindRow& outputKind(OutputKind id) {
    return kRows[static_cast<std::size_t>(id)];
}

OutputSet withWhatTheyNeed(OutputSet chosen) {
    // Walked from the end: a row is made with a later one (the XML with the PDF), so one
    // pass backwards reaches every row a choice brings.
    for (auto it = kRows.rbegin(); it != kRows.rend(); ++it)
        if (it->madeWith && chosen.has(*it->madeWith)) chosen.set(it->id);
    return chosen;
}

std::string choosableOutputNames(const char* lastJoin) {
    std::vector<const char*> names;
    for (const OutputKindRow& row : kRows)
        if (row.settingKey) names.push_back(row.name);
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i)
        out += (i == 0 ? "" : i + 1 == names.size() ? lastJoin : ", ") + std::string(names[i]);
    return out;
}

} // namespace lumo
