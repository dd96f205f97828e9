#include "app/ChosenEdits.h"

#include "app/AppLibrary.h"
#include "app/LibraryWait.h"
#include "core/PathJoin.h"
#include "library/RecordLibrary.h"
#include "library/RecordVersions.h"
#include "records/luTest.h"

namespace lumo {

// The batch makes each record's path absolute; the chosen names may not be.
std::optional<ChosenEdits> editsOfFiles(RecordLibrary& library,
                                        const std::vector<std::string>& files) {
    ChosenEdits edits;
    RecordVersions versions(library);
    for (const std::string& file : files) {
        auto notes = versions.editNotesOfFile(file);
        // A library that failed one file fails the rest: the batch goes without edits.
        if (!notes) return std::nullopt;
        if (!notes->empty()) edits[absoluteNormalPath(file)] = std::move(*notes);
    }
    return edits;
}

ChosenEdits waitForEdits(AppLibrary& library, const std::vector<std::string>& files,
                         const std::function<bool()>& aborted, std::string& error) {
    return waitForLibrary<ChosenEdits>(
        library,
        [&](auto answer) {
            library.ask<ChosenEdits>(
                [files](RecordLibrary& kept) { return editsOfFiles(kept, files); },
                std::move(answer));
        },
        aborted, error);
}

std::function<std::vector<std::string>(const luTest&)> editNotesOf(ChosenEdits edits) {
    return [edits = std::move(edits)](const luTest& record) {
        const auto kept = edits.find(absoluteNormalPath(record.filePath));
        return kept == edits.end() ? std::vector<std::string>{} : kept->second;
    };
}

} // namespace lumo
