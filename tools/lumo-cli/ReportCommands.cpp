// lumo-cli pages, render and images: the report's page list, one page drawn into a picture
// as the screen or a printer shows it, and the page images of the XML export.

#include "records/CFormat.h"
#include "records/luTest.h"
#include "report/GuiApplication.h"
#include "report/PageImages.h"
#include "report/PageList.h"
#include "report/ReportPage.h"
#include "report/ReportSource.h"
#include "tools/lumo-cli/Cli.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

#include <algorithm>
#include <memory>
#include <ostream>

namespace lumo::cli {
namespace {

constexpr int kMaxImageSide = 16384;

bool parseInt(const std::string& s, int& value) {
    std::size_t used = 0;
    if (s.empty()) return false;
    try {
        value = std::stoi(s, &used);
    } catch (...) {
        return false;
    }
    return used == s.size();
}

// "WxH" with both sides from 1 to kMaxImageSide.
bool parseSize(const std::string& s, int& w, int& h) {
    const auto x = s.find('x');
    if (x == std::string::npos) return false;
    return parseInt(s.substr(0, x), w) && parseInt(s.substr(x + 1), h) && w > 0 && h > 0 &&
           w <= kMaxImageSide && h <= kMaxImageSide;
}

const char* const kPagesUsage = "usage: lumo-cli pages FILE [--overlay SECOND]\n";
const char* const kRenderUsage =
    "usage: lumo-cli render FILE --page N -o OUT.png [--size WxH] [--print] [--overlay SECOND] "
    "[--logo BMP]\n";
const char* const kImagesUsage = "usage: lumo-cli images FILE\n";

// The report of FILE, or of FILE overlaid with SECOND.
std::unique_ptr<RecordReport> loadReport(const std::string& file, const std::string& second,
                                         Io& io) {
    luTest first;
    if (!loadRecord(file, io, first)) return nullptr;
    if (second.empty()) return std::make_unique<RecordReport>(first);
    luTest other;
    if (!loadRecord(second, io, other)) return nullptr;
    return std::make_unique<RecordReport>(first, other);
}

} // namespace

int runPages(const Args& args, Io& io) {
    std::string file, second;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--overlay" && i + 1 < args.size())
            second = args[++i];
        else if (file.empty() && !args[i].empty() && args[i][0] != '-')
            file = args[i];
        else {
            io.err << kPagesUsage;
            return kExitUsage;
        }
    }
    if (file.empty()) {
        io.err << kPagesUsage;
        return kExitUsage;
    }
    const auto report = loadReport(file, second, io);
    if (!report) return kExitBadInput;
    const auto& pages = report->pageList();
    for (std::size_t i = 0; i < pages.size(); ++i)
        io.out << cformat("%zu %d %d %s\n", i, pages[i].test, pages[i].kind,
                          pageKindName(pages[i].kind));
    return kExitOk;
}

int runRender(const Args& args, Io& io) {
    std::string file, second, out, logo;
    int page = -1, width = 1400, height = 1000;
    bool printing = false, havePage = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--page" && hasValue) {
            if (!parseInt(args[++i], page) || page < 0) {
                io.err << "lumo-cli: --page needs a page number from 0 (see lumo-cli pages)\n";
                return kExitUsage;
            }
            havePage = true;
        } else if (a == "-o" && hasValue) {
            out = args[++i];
        } else if (a == "--size" && hasValue) {
            if (!parseSize(args[++i], width, height)) {
                io.err << "lumo-cli: --size needs WIDTHxHEIGHT, each from 1 to " << kMaxImageSide
                       << "\n";
                return kExitUsage;
            }
        } else if (a == "--overlay" && hasValue) {
            second = args[++i];
        } else if (a == "--logo" && hasValue) {
            logo = args[++i];
        } else if (a == "--print") {
            printing = true;
        } else if (file.empty() && !a.empty() && a[0] != '-') {
            file = a;
        } else {
            io.err << kRenderUsage;
            return kExitUsage;
        }
    }
    if (file.empty() || out.empty() || !havePage) {
        io.err << kRenderUsage;
        return kExitUsage;
    }
    const QString outPath = QString::fromStdString(out);
    const QByteArray format = QFileInfo(outPath).suffix().toLower().toLatin1();
    if (!QImageWriter::supportedImageFormats().contains(format)) {
        io.err << "lumo-cli: cannot tell the picture format from " << out
               << " (use a name ending in .png, .bmp or .jpg)\n";
        return kExitUsage;
    }

    const auto report = loadReport(file, second, io);
    if (!report) return kExitBadInput;
    const int count = static_cast<int>(report->pageList().size());
    if (page >= count) {
        io.err << "lumo-cli: page " << page << " is outside the report (pages 0 to " << count - 1
               << ")\n";
        return kExitUsage;
    }

    ensureGuiApplication();
    ReportSettings settings;
    settings.logoFile = logo;
    const QImage image = renderReportPage(*report, page, width, height, printing, settings);
    QSaveFile saved(outPath);
    if (image.isNull() || !saved.open(QIODevice::WriteOnly) ||
        !image.save(&saved, format.constData()) || !saved.commit()) {
        io.err << "lumo-cli: cannot write " << out << "\n";
        return kExitFailed;
    }
    return kExitOk;
}

int runImages(const Args& args, Io& io) {
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
        io.err << kImagesUsage;
        return kExitUsage;
    }
    luTest record;
    if (!loadRecord(args[0], io, record)) return kExitBadInput;
    ensureGuiApplication();
    if (!ExportPageImages(record, 0)) {
        io.err << "lumo-cli: Unable to export images\n";
        return kExitFailed;
    }
    io.out << record.imagefile << "\n";
    for (int i = 0; i < std::clamp(record.numtests, 0, kMaxTests); ++i)
        io.out << record.tests[static_cast<std::size_t>(i)].szTestImageFile << "\n";
    return kExitOk;
}

} // namespace lumo::cli
