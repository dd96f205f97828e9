#pragma once
// The seam through which a record save or an auto-export load hands the record to the
// automatic export (page images, XML, PDF, workbook as the settings ask). The record core
// knows nothing of exports: the application installs the hook at start-up; until then, and
// in tools that do not export, nothing happens.

#include <functional>

namespace lumo {

class luTest;

// forced: the export runs whatever the automatic export switches say (a menu command);
// record saves and loads pass false.
// The export stores the names of the page images it writes in the record (in memory).
using AutoExportHook = std::function<void(luTest& record, bool forced)>;

void setAutoExportHook(AutoExportHook hook);
void runAutoExportHook(luTest& record, bool forced);

} // namespace lumo
