#pragma once
// Finding record files: one rule for their names and one walk of folders, for every command
// that takes folders of records (library add, export, the job report) and the simulator's
// record folder.

#include <string>
#include <string_view>
#include <vector>

namespace lumo {

struct ScanProblem {
    std::string path;
    std::string reason;
};

struct RecordFileScan {
    std::vector<std::string> files;    // as named, each folder's record files in name order
    std::vector<ScanProblem> problems; // every folder that could not be listed, with its reason
};

// Whether a file name ends in .tst-lumo or .test, in any case: records copied from a Windows
// PC are as often REC.TST-LUMO as rec.tst-lumo.
bool isRecordFileName(std::string_view path);

// Each path that is a folder is searched, with its sub-folders (a link to a folder is not
// followed), for record files; any other path is taken as named. A folder that cannot be
// listed is a problem, and the walk goes on beside it.
RecordFileScan scanRecordFiles(const std::vector<std::string>& paths);

} // namespace lumo
