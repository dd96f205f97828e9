#pragma once
// lumo-cli export FILE...: the automatic export of any number of records (folders searched
// for record files), their PDFs made by the report generator's batch form in a few processes
// at once, with a progress line on a terminal and a summary line at the end.

#include "export/OutputKinds.h"
#include "tools/lumo-cli/Cli.h"

#include <array>
#include <string>
#include <vector>

namespace lumo::cli {

struct ExportOptions {
    std::vector<std::string> files;
    std::string installDir;
    std::string library;                      // whose CT ratings assess the records
    std::array<bool, kOutputKinds> outputs{}; // by output id, from the options of the table
    bool force = false;
    int jobs = 0; // records exported and report generators at once; 0 = one per processor core
};

// The record files named: files as given, folders searched (with their sub-folders) for
// .tst-lumo and .test files (in any case) in name order.
std::vector<std::string> exportRecordFiles(const std::vector<std::string>& paths);

ExitStatus runExport(const ExportOptions& o, Io& io);

} // namespace lumo::cli
