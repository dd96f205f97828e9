/*
 * Exports records as BMP images and checks the files in the Xml folder beside the record path,
 * together with the names ExportPageImages writes back into the record. The summary is written
 * first and the tests follow in order, so blocking the summary's name shows what a failed run
 * leaves behind. Each test works in its own temporary folder, and the fixture sets up the GUI
 * application before anything is rendered.
 */
#include "report/PageImages.h"
#include "report/GuiApplication.h"
#include "tests/report/ReportFixtures.h"
#include "tests/support/TestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace lumo {
namespace {

namespace fs = std::filesystem;

class PageImagesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ensureGuiApplication(); }
    test::TempDir dir;
};

// Looks at every second pixel both ways, a quarter of the image. That is enough for filled areas
// and thick strokes, but a colour found only on odd rows or columns is missed.
bool hasPixel(const QImage& img, QColor colour) {
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2)
            if (img.pixelColor(x, y) == colour) return true;
    return false;
}

TEST_F(PageImagesTest, WritesTheSummaryAndOneImagePerTestAndStoresTheirNames) {
    luTest r = test::makeRecord(3);
    r.filePath = dir.file("T7.test");
    ASSERT_TRUE(ExportPageImages(r, 0));
    const std::string base = (dir.path() / "Xml" / "T7").string();
    EXPECT_EQ(r.imagefile, base + " - Test Summary.bmp");
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(r.tests[static_cast<std::size_t>(k - 1)].szTestImageFile,
                  base + " - Test" + std::to_string(k) + ".bmp");
    // Only three tests were run, so the fourth slot must not get a name.
    EXPECT_TRUE(r.tests[3].szTestImageFile.empty());

    QImage summary(QString::fromStdString(r.imagefile), "BMP");
    QImage test1(QString::fromStdString(r.tests[0].szTestImageFile), "BMP");
    ASSERT_FALSE(summary.isNull());
    EXPECT_EQ(summary.size(), QSize(1024, 1024));
    EXPECT_EQ(test1.size(), QSize(1024, 1024));
    // The summary's plot is white with coloured curves; a test image is shaded, in black.
    EXPECT_FALSE(hasPixel(summary, QColor(253, 192, 124)));
    EXPECT_TRUE(hasPixel(summary, QColor(0, 0, 128)));
    EXPECT_TRUE(hasPixel(test1, QColor(253, 192, 124)));
    EXPECT_FALSE(hasPixel(test1, QColor(0, 0, 128)));
    // Nothing but the four images (no temporary files left over).
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir.path() / "Xml"))
        files += e.is_regular_file();
    EXPECT_EQ(files, 4);
}

TEST_F(PageImagesTest, StopsAtTheFirstFileThatCannotBeWritten) {
    luTest r = test::makeRecord(2);
    r.filePath = dir.file("T8.test");
    // A file cannot replace a folder of the same name, so the write fails whatever rights the test
    // runs with.
    fs::create_directories(dir.path() / "Xml" / "T8 - Test Summary.bmp"); // a folder in the way
    EXPECT_FALSE(ExportPageImages(r, 0));
    // The name is stored even though its file could not be written; the return value alone tells
    // of the failure.
    EXPECT_EQ(r.imagefile, (dir.path() / "Xml" / "T8 - Test Summary.bmp").string());
    EXPECT_TRUE(r.tests[0].szTestImageFile.empty());
    EXPECT_FALSE(fs::exists(dir.path() / "Xml" / "T8 - Test1.bmp"));

    // An existing image is replaced whole or left alone: a failed run keeps the old one.
    luTest ok = test::makeRecord(1);
    ok.filePath = dir.file("T9.test");
    const fs::path old = dir.path() / "Xml" / "T9 - Test1.bmp";
    { std::ofstream(old) << "old"; }
    fs::create_directories(dir.path() / "Xml" / "T9 - Test Summary.bmp");
    EXPECT_FALSE(ExportPageImages(ok, 0));
    // Three bytes are the text "old", so the earlier image was not touched.
    EXPECT_EQ(fs::file_size(old), 3u);

    luTest noPath = test::makeRecord(1);
    noPath.filePath.clear();
    EXPECT_FALSE(ExportPageImages(noPath, 0));
}

TEST_F(PageImagesTest, ARecordPathWithoutAFolderExportsBesideTheRecord) {
    // The working directory belongs to the whole process. It is put back before the first
    // assertion, because a failing ASSERT_TRUE leaves the test at once and later tests would then
    // run in a removed folder.
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    luTest r = test::makeRecord(1);
    r.filePath = "Bare.tst-lumo";
    const bool ok = ExportPageImages(r, 0);
    fs::current_path(previous);
    ASSERT_TRUE(ok);
    // The stored name stays relative, like the record path, so the file check below has to add the
    // temporary folder.
    EXPECT_EQ(r.imagefile, "Xml/Bare - Test Summary.bmp");
    EXPECT_TRUE(fs::exists(dir.path() / "Xml" / "Bare - Test1.bmp"));
}

} // namespace
} // namespace lumo
