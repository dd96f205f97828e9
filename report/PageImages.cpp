/*
 * Draws a record's excitation graphs into square BMP files and stores their paths in the record.
 * Both ExportPageImages forms lead to ExportPageImagesTo, the longer one supplying the base that
 * pageImageBase derives from record.filePath. One image is reused for the whole loop: pass 0
 * overlays the graphs of the tests, pass k shows test k alone. A pass draws, stores the path,
 * saves, then hands the picture over if the caller wants it, and the first failed save ends the
 * loop with its reason in failure.
 */
#include "report/PageImages.h"

#include "core/AtomicFile.h"
#include "core/CFormat.h"
#include "core/PathJoin.h"
#include "core/Picture.h"
#include "records/luTest.h"
#include "report/CDisplayTest.h"
#include "report/PainterCanvas.h"

#include <QImage>
#include <QPainter>

#include <cerrno>
#include <filesystem>

namespace lumo {
namespace {

constexpr int kImageSide = 1024;

// Encoded in memory (a page holds a few hundred colours at most: 8 bits a pixel, mostly
// run-length encoded), then written beside the target and renamed over it. Page images are
// drawn again from the record at every export, so they skip the wait for the disk that a
// record file gets.
bool saveBmp(const Picture& picture, const std::string& path) {
    return writeFileAtomic(path, encodeBmp(picture), /*durable=*/false);
}

} // namespace

std::string pageImageBase(const std::string& recordPath) {
    std::string name = fileNamePart(recordPath);
    // Leaves before the folder is created, so a record without a file name puts nothing on disk.
    if (name.empty()) return {};
    // Cut before the extension is erased, because the length of the full name is needed: "D/N.E"
    // less 3 characters leaves "D/".
    const std::string folder = recordPath.substr(0, recordPath.size() - name.size());
    // Only the last extension goes: "N.a.E" gives "N.a". Records in one folder that differ only in
    // extension therefore share their image names.
    if (const auto dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
    const std::string xmlFolder = joinPath(folder, "Xml");
    std::error_code ec;
    std::filesystem::create_directories(xmlFolder, ec); // failures show when the save fails
    return joinPath(xmlFolder, name);
}

bool ExportPageImages(luTest& record, int printing, const ReportSettings& settings) {
    std::string failure;
    return ExportPageImages(record, printing, settings, failure);
}

std::string pageImagesFailureText(const std::string& failure) {
    return failure.empty() ? std::string("Unable to export images")
                           : "Unable to export images: " + failure;
}

bool ExportPageImages(luTest& record, int printing, const ReportSettings& settings,
                      std::string& failure) {
    return ExportPageImagesTo(record, pageImageBase(record.filePath), printing, settings, failure);
}

bool ExportPageImagesTo(luTest& record, const std::string& base, int printing,
                        const ReportSettings& settings, std::string& failure,
                        std::vector<DrawnPicture>* drawn) {
    failure.clear();
    if (base.empty()) {
        failure = "the record has no file name";
        return false;
    }
    QImage image(kImageSide, kImageSide, QImage::Format_RGB32);
    if (image.isNull()) {
        failure = "no memory for a picture";
        return false;
    }

    // A negative count gives the summary image alone, and a count above kMaxTests is cut so that
    // the index k - 1 stays inside the tests. With n = 3 the loop writes four files.
    const int n = std::clamp(record.numtests, 0, kMaxTests);
    const Rect square{0, 0, kImageSide, kImageSide};
    for (int k = 0; k <= n; ++k) {
        // The image still holds the previous pass's graph.
        image.fill(Qt::white);
        {
            // The inner scope ends the painter before the pixels are read below; the renderer and
            // canvas, declared after it, are destroyed first.
            QPainter painter(&image);
            PainterCanvas canvas(painter);
            CDisplayTest renderer(settings);
            renderer.PrepareTest(&canvas, record, printing, nullptr);
            if (k == 0)
                for (int i = 0; i < n; ++i)
                    renderer.DrawExcitationGraph(square, i, 1);
            else
                renderer.DrawExcitationGraph(square, k - 1, 0);
        }
        std::string path =
            k == 0 ? base + " - Test Summary.bmp" : base + cformat(" - Test%d.bmp", k);
        if (k == 0)
            record.imagefile = path;
        else
            record.tests[static_cast<std::size_t>(k - 1)].szTestImageFile = path;
        Picture picture =
            pictureFromPixels(image.constBits(), static_cast<std::size_t>(image.bytesPerLine()),
                              kImageSide, kImageSide);
        // Cleared so that an older error is not reported for this file; if it is still 0 after a
        // failed save, the message names the encoding instead.
        errno = 0;
        if (!saveBmp(picture, path)) {
            failure =
                path + ": " +
                (errno != 0 ? systemErrorText(errno) : std::string("cannot encode the picture"));
            return false;
        }
        // Moved only once the file is saved, so the list gains no picture whose file failed. The
        // list is appended to, not cleared first.
        if (drawn) drawn->push_back({path, std::move(picture)});
    }
    return true;
}

} // namespace lumo
