// lumo-cli pages, render and images: the report's page list, one page drawn into a picture
// as the screen or a printer shows it, and the page images of the XML export.

#include "app/settings/LibraryRatings.h"
#include "app/settings/RatingLibrary.h"
#include "core/AtomicFile.h"
#include "core/CFormat.h"
#include "library/RecordVersions.h"
#include "records/Accuracy.h"
#include "records/luTest.h"
#include "report/GuiApplication.h"
#include "report/PageImages.h"
#include "report/PageList.h"
#include "report/ReportPage.h"
#include "report/ReportSource.h"
#include "tools/lumo-cli/CommandSet.h"
#include "tools/lumo-cli/OptionChecks.h"

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <ostream>

namespace lumo::cli {
namespace {

// Lists a report's pages, draws one page into a picture file, or writes a record's page images.
// pages and render both build their report through loadReport, so an index printed by pages fits
// render --page when FILE and the overlay are the same. images works from a single record without
// that report. Both drawing commands call ensureGuiApplication before they draw; pages has no need
// of it. The limit below bounds each side that parseSize accepts.
constexpr int kMaxImageSide = 16384;

// "WxH" with both sides from 1 to kMaxImageSide, in decimal digits.
bool parseSize(const std::string& s, int& w, int& h) {
    // Splits at the first x: "1400x1000" gives 1400 and 1000. A second x falls into the height and
    // is refused there as a non-digit, as are signs and blanks.
    const auto x = s.find('x');
    if (x == std::string::npos) return false;
    auto side = [](const std::string& digits, int& value) {
        // The length limit keeps std::stoi from overflowing, and the empty test keeps it from
        // throwing: 99999 converts and then fails the range check, while 100000 is refused by its
        // length. Leading zeros count, so 00800 is 800 but 000800 is refused.
        if (digits.empty() || digits.size() > 5) return false;
        for (char c : digits)
            if (c < '0' || c > '9') return false;
        value = std::stoi(digits);
        return value >= 1 && value <= kMaxImageSide;
    };
    // The height is parsed only when the width passes. After a false result w and h may be
    // unchanged or out of range, so they must not be used.
    return side(s.substr(0, x), w) && side(s.substr(x + 1), h);
}

// The report of FILE, with its assessment and Accuracy pages when its CT has a rating in the
// record library url names and the edits that library keeps of it (as the window shows them),
// or of FILE overlaid with SECOND.
std::unique_ptr<RecordReport> loadReport(const std::string& file, const std::string& second,
                                         const std::string& url, Io& io) {
    luTest first;
    if (!loadRecord(file, io, first)) return nullptr;
    if (second.empty()) {
        const LibraryLocationParse where = parseLibraryUrl(url);
        if (!where.location) {
            io.err << "lumo-cli: " << where.error << "; the report has no assessment\n";
            return std::make_unique<RecordReport>(first);
        }
        RecordLibrary library(*where.location);
        if (!library.open()) {
            io.err << "lumo-cli: " << library.error() << "; the report has no assessment\n";
            return std::make_unique<RecordReport>(first);
        }
        if (const std::string why = importRatingsFile(library, RatingLibrary::defaultPath());
            !why.empty())
            io.err << "lumo-cli: " << why << "\n";
        std::unique_ptr<RecordReport> report;
        if (const auto rating = libraryRatingFor(library, first).rating)
            report = std::make_unique<RecordReport>(first, assess(first, *rating),
                                                    computeAccuracy(first, *rating, {}));
        else
            report = std::make_unique<RecordReport>(first);
        // An edited record's summary page says what was typed in after the measurement.
        if (const auto notes = RecordVersions(library).editNotesOfFile(file))
            report->setEditNotes(*notes);
        else
            io.err << "lumo-cli: " << library.error() << "; the report does not say its edits\n";
        return report;
    }
    luTest other;
    if (!loadRecord(second, io, other)) return nullptr;
    return std::make_unique<RecordReport>(first, other);
}

struct PagesOptions {
    std::string file, overlay, library;
};

ExitStatus runPages(const PagesOptions& o, Io& io) {
    const auto report = loadReport(o.file, o.overlay, o.library, io);
    if (!report) return ExitStatus::BadInput;
    const auto& pages = report->pageList();
    for (std::size_t i = 0; i < pages.size(); ++i)
        io.out << cformat("%zu %d %d %s\n", i, pages[i].test, pages[i].kind,
                          pageKindName(pages[i].kind));
    return ExitStatus::Done;
}

struct RenderOptions {
    std::string file, overlay, out, logo, library;
    // Kept as text: the option's check parses it to validate it, and runRender parses it again for
    // the numbers. CLI11 runs checks on given values, not on this initial one, so a changed
    // default must itself be a valid size.
    std::string size = "1400x1000";
    int page = 0;
    bool print = false;
};

ExitStatus runRender(const RenderOptions& o, Io& io) {
    int width = 0, height = 0;
    parseSize(o.size, width, height); // checked while parsing
    // The name stays bytes as given (it need not be UTF-8); only its extension goes to Qt.
    QByteArray format =
        QByteArray::fromStdString(std::filesystem::path(o.out).extension().string());
    if (!format.isEmpty()) format = format.mid(1).toLower();
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format)) {
        io.err << "lumo-cli: cannot tell the picture format from " << o.out
               << " (use a name ending in .png, .bmp or .jpg)\n";
        return ExitStatus::BadInput;
    }

    const auto report = loadReport(o.file, o.overlay, o.library, io);
    if (!report) return ExitStatus::BadInput;
    if (refuseOwnInput(io, o.file, o.out) ||
        (!o.overlay.empty() && refuseOwnInput(io, o.overlay, o.out)))
        return ExitStatus::BadInput;
    const int count = static_cast<int>(report->pageList().size());
    if (o.page >= count) {
        io.err << "lumo-cli: page " << o.page << " is outside the report (pages 0 to " << count - 1
               << ")\n";
        return ExitStatus::BadInput;
    }

    ensureGuiApplication();
    ReportSettings settings;
    settings.logoFile = o.logo;
    const QImage image = renderReportPage(*report, o.page, width, height, o.print, settings);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) ||
        !image.save(&buffer, format.constData())) {
        io.err << "lumo-cli: cannot draw page " << o.page << " as " << format.constData() << "\n";
        return ExitStatus::Failed;
    }
    errno = 0;
    if (!writeFileAtomic(
            o.out, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
        reportWriteFailure(io, o.out, errno);
        return ExitStatus::Failed;
    }
    return ExitStatus::Done;
}

ExitStatus runImages(const std::string& file, Io& io) {
    luTest record;
    if (!loadRecord(file, io, record)) return ExitStatus::BadInput;
    ensureGuiApplication();
    std::string failure;
    if (!ExportPageImages(record, 0, {}, failure)) {
        io.err << "lumo-cli: " << pageImagesFailureText(failure) << "\n";
        return ExitStatus::Failed;
    }
    // Names are printed only after the whole export succeeded: the record's image first, then one
    // line for each test.
    io.out << record.imagefile << "\n";
    for (int i = 0; i < std::clamp(record.numtests, 0, kMaxTests); ++i)
        io.out << record.tests[static_cast<std::size_t>(i)].szTestImageFile << "\n";
    return ExitStatus::Done;
}

void addLibraryOption(CLI::App& command, std::string& url) {
    command
        .add_option("--library", url,
                    "the record library that keeps the CT ratings: postgresql://user@host"
                    "[:port]/database for a shared server; default: LUMO_LIBRARY, else the "
                    "file on this PC")
        ->envname("LUMO_LIBRARY");
}

} // namespace

void addPagesCommand(CommandSet& commands) {
    auto& o = commands.keep<PagesOptions>();
    CLI::App& pages = commands.add("pages", "the report's page list: index, test, kind",
                                   [&o](Io& io) { return runPages(o, io); });
    addFileArgument(pages, "FILE", o.file, "the record file");
    pages.add_option("--overlay", o.overlay, "a second record drawn over the first")
        ->type_name("SECOND");
    addLibraryOption(pages, o.library);
}

void addRenderCommand(CommandSet& commands) {
    auto& o = commands.keep<RenderOptions>();
    CLI::App& render = commands.add(
        "render", "draw a report page into a picture, as the screen or a printer shows it",
        [&o](Io& io) { return runRender(o, io); });
    addFileArgument(render, "FILE", o.file, "the record file");
    render.add_option("--page", o.page, "the page, from 0 (see lumo-cli pages)")
        ->required()
        ->type_name("N")
        ->transform(wholeNumber(0));
    addOutput(render, o.out, "the picture; its extension (.png, .bmp, .jpg) chooses the format")
        ->required();
    render.add_option("--size", o.size, "the picture's size in pixels, each side from 1 to 16384")
        ->type_name("WxH")
        ->capture_default_str()
        ->check(CLI::Validator(
            [](std::string& value) {
                int w = 0, h = 0;
                return parseSize(value, w, h) ? std::string()
                                              : value + " is not WIDTHxHEIGHT, each from 1 to " +
                                                    std::to_string(kMaxImageSide);
            },
            ""));
    render.add_flag("--print", o.print, "draw the page as printed (paper, no screen margin)");
    render.add_option("--overlay", o.overlay, "a second record drawn over the first")
        ->type_name("SECOND");
    render.add_option("--logo", o.logo, "the logo picture of the page header")->type_name("BMP");
    addLibraryOption(render, o.library);
}

void addImagesCommand(CommandSet& commands) {
    // The single argument needs no options struct, but the string must still outlive this
    // function, as the lambda refers to it.
    auto& file = commands.keep<std::string>();
    CLI::App& images = commands.add("images", "write the page images (BMP) of a record",
                                    [&file](Io& io) { return runImages(file, io); });
    addFileArgument(images, "FILE", file, "the record file; the images go to its Xml folder");
}

} // namespace lumo::cli
