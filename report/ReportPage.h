#pragma once
// One report page as the view draws it: on the screen, or as a printed page with the logo
// band across its top. Also renders a page into an image, for lumo-cli and the tests.

#include "report/Canvas.h"
#include "report/ReportSettings.h"

#include <QImage>

#include <string>

namespace lumo {

class ReportSource;

// The band a printed page gives the logo: the top 7 % of the printable area.
int logoBandHeight(const Rect& printable);

// Where a logo of bw x bh goes in a band of Bw x Bh: as large as fits with its proportions
// kept, at the band's top-left corner.
Rect logoDestination(int bw, int bh, int Bw, int Bh);

// Draws page `page` of the document into R. While printing, the logo band is drawn first
// (the logo fitted into it, the rest white; all white without a logo) and the page goes below
// it. Nothing is drawn for a page number outside the page list.
void DrawReportPage(Canvas& canvas, const ReportSource& doc, Rect R, int page, bool printing,
                    const ReportSettings& settings, const QImage& logo);

// The logo named by the settings; a null image when there is none or it cannot be read.
QImage loadLogo(const std::string& file);

// Page `page` drawn into a new white image of width x height.
QImage renderReportPage(const ReportSource& doc, int page, int width, int height, bool printing,
                        const ReportSettings& settings);

} // namespace lumo
