#pragma once
// What runs after a record was saved (the document's save, a download, a run from the PC) or
// opened into the document: the application's automatic export (page images, XML, PDF,
// workbook as its settings ask). The record core knows nothing of exports: whoever saves a
// record is handed the callback, and an empty one (lumo-cli, most tests) does nothing.
// The export stores the names of the page images it writes in the record (in memory).

#include <functional>

namespace lumo {

class luTest;

using AutoExportCallback = std::function<void(luTest& record)>;

} // namespace lumo
