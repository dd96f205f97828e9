#pragma once
// The page images that the XML and PDF export embeds: the summary graph and one graph per
// test, each a 1024 x 1024 BMP in the "Xml" folder beside the record file: 8 bits a pixel with
// its palette (run-length encoded where that is smaller), 24 bits for a page of more colours.

#include "core/Picture.h"
#include "report/ReportSettings.h"

#include <string>
#include <vector>

namespace lumo {

class luTest;

// The images' common path start for a record file D/N.E: D/Xml/N (the folder is created).
// A path without a folder part gives Xml/N, beside the record. Empty for a record with no
// file name.
std::string pageImageBase(const std::string& recordPath);

// Draws and saves "<base> - Test Summary.bmp" and "<base> - Test<k>.bmp" for k = 1 to
// numtests, storing each name in the record (imagefile, then each test's szTestImageFile)
// before writing it. Every file is written whole or not at all (temporary file, then rename).
// Stops at the first file that cannot be written and returns false; names stored so far stay.
bool ExportPageImages(luTest& record, int printing, const ReportSettings& settings = {});
// The same, telling in failure what failed: the file and the system's reason
// ("D/Xml/N - Test2.bmp: No space left on device").
bool ExportPageImages(luTest& record, int printing, const ReportSettings& settings,
                      std::string& failure);

// The same into the images of base (as pageImageBase gives it), for an export whose outputs
// go elsewhere than beside the record. Each image saved is added to drawn when it is given.
bool ExportPageImagesTo(luTest& record, const std::string& base, int printing,
                        const ReportSettings& settings, std::string& failure,
                        std::vector<DrawnPicture>* drawn = nullptr);

// "Unable to export images", with what failed after a colon when it is known.
std::string pageImagesFailureText(const std::string& failure);

} // namespace lumo
