/*
 * Words the one-line messages about an export, a save and the report page on show. The export and
 * save texts name what failed next to what was written, and the save and page texts are empty when
 * there is nothing to tell. File names stay in their own encoding while they are compared and
 * become UTF-8 only as they enter a message.
 */
#include "app/StatusText.h"

#include "core/CFormat.h"
#include "core/TextEncoding.h"
#include "export/AutoExport.h"
#include "records/TapNames.h"
#include "records/luTest.h"
#include "report/PageList.h"
#include "report/ReportSource.h"

#include <algorithm>
#include <filesystem>

namespace lumo {
namespace {

// The middle dot that separates the parts of the page pane.
constexpr const char* kSeparator = " \u00B7 ";

// A kind without a name gives an empty text, which pageStatusText takes as a part to leave out.
const char* pageKindText(int kind) {
    switch (kind) {
    case kPageErrorTable:
        return "Error tables";
    case kPageBurden:
        return "Burden and insulation";
    case kPageOverlayGraph:
        return "Overlay graph";
    case kPageOverlayData:
        return "Overlay data";
    default:
        return "";
    }
}

} // namespace

std::string joinedList(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Only the last item gets "and": two items read "A and B", three read "A, B and C".
        if (i > 0) out += i + 1 == items.size() ? " and " : ", ";
        out += items[i];
    }
    return out;
}

std::string exportStatusText(const AutoExportResult& result) {
    // Tested before the refusal, so a refusal is shown only for an export that was attempted.
    if (!result.attempted())
        return "Nothing exported: turn on Xml, PDF or Excel in Application Setup";
    if (!result.refusal.empty()) return result.refusal;
    std::vector<std::string> written, failed, folders;
    for (const ExportOutput& o : result.outputs) {
        // The page images are drawn for the XML and PDF; they are named only when they fail.
        if (o.kind == ExportOutput::Kind::Images && o.written) continue;
        if (!o.written) {
            failed.push_back(exportKindName(o.kind));
            continue;
        }
        written.push_back(exportKindName(o.kind));
        const std::string folder = std::filesystem::path(o.path).parent_path().string();
        // Each folder is kept once, in the order first met: three files written to one folder name
        // it a single time.
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    // With nothing in written there is no folder either, so the failure text leaves out the "to"
    // part.
    if (written.empty()) return "Export failed: " + joinedList(failed);
    std::string text = "Exported " + joinedList(written) + " to ";
    for (std::size_t i = 0; i < folders.size(); ++i)
        text += (i ? ", " : "") + fileNameToUtf8(folders[i]);
    if (!failed.empty()) text += "; " + joinedList(failed) + " failed";
    return text;
}

std::string savedStatusText(int count, const std::string& noun, const std::string& folder) {
    if (count <= 0) return {};
    return cformat("%d %s%s saved in %s", count, noun.c_str(), count == 1 ? "" : "s",
                   fileNameToUtf8(folder).c_str());
}

std::string savedStatusText(int saved, int wanted, const std::string& noun,
                            const std::string& folder, const std::vector<TransferFailure>& failed) {
    // The short form needs both the full count and no failure; a full count with a failure still
    // goes on to list it.
    if (saved >= wanted && failed.empty()) return savedStatusText(saved, noun, folder);
    if (saved <= 0 && failed.empty()) return {};
    // The plural follows wanted, not saved: 1 of 3 gives "1 of 3 tests saved in" for the noun
    // "test". With failures listed, even 0 saved is reported.
    std::string text = cformat("%d of %d %s%s saved in %s", saved, wanted, noun.c_str(),
                               wanted == 1 ? "" : "s", fileNameToUtf8(folder).c_str());
    for (const TransferFailure& f : failed)
        text += cformat("; %s %d failed: %s", noun.c_str(), f.number, f.reason.c_str());
    return text;
}

std::string pageStatusText(const ReportSource& source, int page) {
    const std::vector<PageEntry>& pages = source.pageList();
    if (pages.empty()) return {};
    // The clamp needs a non-empty list, hence the return above. With 4 pages, page -1 becomes 0
    // and page 9 becomes 3.
    page = std::clamp(page, 0, static_cast<int>(pages.size()) - 1);
    const PageEntry& entry = pages[static_cast<std::size_t>(page)];
    std::string text = cformat("Page %d of %d", page + 1, static_cast<int>(pages.size()));
    // These four kinds return before entry.test is used, so they show no test number or tap.
    if (entry.kind == kPageSummary) return text + kSeparator + "Summary";
    if (entry.kind == kPagePlan) return text + kSeparator + "Test plan";
    if (entry.kind == kPageAssessment) return text + kSeparator + "Assessment";
    if (entry.kind == kPageAccuracy) return text + kSeparator + "Accuracy";
    // The index counts from 0: entry.test 1 reads "Test 2".
    text += kSeparator + cformat("Test %d", entry.test + 1);
    const luTest& record = source.record(0);
    // The range test guards the index into record.tests; outside it the text merely lacks the tap.
    if (entry.test >= 0 && entry.test < kMaxTests) {
        const std::string tap =
            tapName(record.tests[static_cast<std::size_t>(entry.test)].nTapConnection);
        if (!tap.empty()) text += kSeparator + tap;
    }
    const std::string kind = pageKindText(entry.kind);
    if (!kind.empty()) text += kSeparator + kind;
    return text;
}

} // namespace lumo
