#pragma once
// The excitation graphs of the PDF drawn as vector graphics from the report data, with the
// report's own frame and curve drawing, so the page matches the screen at any zoom.

#include "tools/clReportExport/ReportData.h"

#include <QColor>
#include <QRectF>

#include <vector>

class QPainter;

namespace lumo::reportgen {

// One test's graph in the largest square centred in the box (device units); returns the
// square's height.
double drawTestGraph(QPainter& p, const QRectF& box, const TestData& test, int kneetype);

// The summary graph: every test's curve in its colour (colours[i] for tests[i]; a test
// without a colour is left out).
double drawSummaryGraph(QPainter& p, const QRectF& box, const std::vector<TestData>& tests,
                        int kneetype, const std::vector<QColor>& colours);

// The numbers the data file gives as fixed-point texts; 0 for an empty or foreign text.
double numberOf(const std::string& text);

} // namespace lumo::reportgen
