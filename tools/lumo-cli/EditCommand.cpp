// lumo-cli edit: batch corrections of a record file with the record editor's own settings
// (company=..., nameplate.2=600/5, override.1=5:0.25:120, ...). Every setting is checked
// before anything is written, so a refused one leaves the file as it was.

#include "core/AtomicFile.h"
#include "execution/EditModel.h"
#include "records/RecordChanges.h"
#include "records/luTest.h"
#include "tools/lumo-cli/CommandSet.h"
#include "tools/lumo-cli/LibraryUpdate.h"

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

namespace lumo::cli {
namespace {

struct EditOptions {
    std::string file, output, library;
    std::vector<std::string> settings;
};

ExitStatus runEdit(const EditOptions& o, Io& io) {
    luTest record;
    if (!loadRecord(o.file, io, record)) return ExitStatus::BadInput;
    // The same form as the Edit Test dialog, opened without a device.
    EditForm form;
    form.load(record, false);
    const luTest before = record;
    for (const std::string& setting : o.settings) {
        if (const auto refused = applyEditSetting(record, form, setting)) {
            io.err << "lumo-cli: edit: " << *refused << "\n";
            return ExitStatus::BadInput;
        }
    }
    form.commit(record);
    const std::string& target = o.output.empty() ? o.file : o.output;
    // The save writes a temporary file beside the target and renames it over.
    errno = 0;
    if (!record.save(target)) {
        const int error = errno;
        io.err << "lumo-cli: edit: cannot write " << target;
        if (error != 0) io.err << ": " << systemErrorText(error);
        io.err << "\n";
        return ExitStatus::Failed;
    }
    updateLibrary(o.library, target, "edit", io, recordChanges(before, record));
    return ExitStatus::Done;
}

} // namespace

void addEditCommand(CommandSet& commands) {
    EditOptions& o = commands.keep<EditOptions>();
    CLI::App& edit = commands.add("edit", "correct a test record's header, nameplates and data",
                                  [&o](Io& io) { return runEdit(o, io); });
    addFileArgument(edit, "FILE", o.file, "the record file to correct");
    addOutput(edit, o.output, "write the corrected record here (default: FILE itself)");
    addLibraryOption(edit, o.library);
    edit.add_option("SETTING", o.settings,
                    "company=TEXT (station, circuit, manufacturer, model, serialnumber, "
                    "operatorname, comment), kneetype=1|2|3, frequency=60|50, "
                    "taporder=X1-X5,X1-X4,..., tap.N=X1-X5, testnote.N=TEXT, nameplate.N=600/5, "
                    "voltage.N=200, override.N=POINT:AMPS:VOLTS (N counts tests from 1)")
        ->required();
}

} // namespace lumo::cli
