#include "app/COdoDoc.h"

#include "app/SharedRoutines.h"
#include "app/settings/RatingLibrary.h"
#include "core/AtomicFile.h"
#include "core/CFormat.h"
#include "core/PathJoin.h"
#include "core/TextEncoding.h"
#include "core/UserInterface.h"
#include "library/RecordLibrary.h"
#include "records/RecordChanges.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace lumo {

bool COdoDoc::OnOpenDocument(const std::string& path) {
    unsaved_ = false;
    currentPage = 0;
    pages.clear();
    overlayCount_ = 0;
    ++ratingAsked_; // the record asked about is being replaced
    ratingKnown_ = false;
    writtenPath_.clear();
    const OverlayRequest& overlay = host_.overlayRequest();
    const RecordSettings settings = host_.recordSettings();
    if (overlay.on) {
        for (int i = 0; i < overlay.count && i < 2; ++i) {
            recordsLoaded = records[i].load(overlay.files[static_cast<std::size_t>(i)], settings);
            if (!recordsLoaded) break;
        }
        overlayCount_ = overlay.count;
        refreshEditNotes({});
    } else {
        recordsLoaded = records[0].load(path, settings);
        if (recordsLoaded) {
            written_ = records[0];
            writtenPath_ = absoluteNormalPath(path);
        }
        if (recordsLoaded && autoExport) autoExport(records[0]);
        // Asked after the library was handed the file: it answers in that order.
        refreshEditNotes(recordsLoaded ? writtenPath_ : std::string());
    }
    if (!recordsLoaded) {
        // Nothing is shown any more: the window goes back to its empty state.
        overlayCount_ = 0;
        pathName_.clear();
        host_.ShowMenu(kMenuMain);
        host_.UpdateAllViews();
        return false;
    }
    refreshAssessment();
    host_.ShowMenu(kMenuRecord);
    return true;
}

void COdoDoc::refreshAssessment() {
    assessment_.reset();
    accuracy_.reset();
    ratingMessage_.clear();
    kept_.reset();
    ratingPending_ = false;
    ratingFailed_ = false;
    ratingKnown_ = false;
    const int asked = ++ratingAsked_;
    pageBeforeAsk_ = currentPage;
    if (recordsLoaded && overlayCount_ == 0) {
        const std::string serial = codePageToUtf8(trimmedText(records[0].serialnumber));
        if (serial.empty()) {
            ratingMessage_ = kNoSerialMessage;
        } else if (!askRating) {
            ratingMessage_ = "No record library is in use, so no CT rating is read.";
        } else {
            ratingMessage_ = kReadingRatingMessage;
            ratingPending_ = true;
            askRating(codePageToUtf8(trimmedText(records[0].manufacturer)), serial,
                      [this, asked](std::optional<std::optional<KeptRating>> kept,
                                    const std::string& error) {
                          // Another record, or the rating changed since: a newer question
                          // has the answer that counts.
                          if (asked != ratingAsked_) return;
                          takeRating(std::move(kept), error);
                      });
        }
    }
    buildPages();
    pageWhileAsked_ = currentPage;
}

void COdoDoc::takeRating(std::optional<std::optional<KeptRating>> kept, const std::string& error) {
    ratingPending_ = false;
    ratingKnown_ = kept.has_value();
    if (!kept) {
        ratingFailed_ = true;
        ratingMessage_ = "The CT rating cannot be read from the record library: " +
                         (error.empty() ? std::string("it did not answer") : error);
    } else if (!*kept) {
        ratingMessage_ = "No CT rating is kept in the record library for manufacturer \"" +
                         codePageToUtf8(trimmedText(records[0].manufacturer)) +
                         "\", serial number \"" +
                         codePageToUtf8(trimmedText(records[0].serialnumber)) + "\".";
    } else {
        kept_ = std::move(*kept);
        ratingMessage_.clear();
        assessment_ = assess(records[0], kept_->rating);
        accuracy_ = computeAccuracy(records[0], kept_->rating, {});
    }
    // The assessment pages went while the library was asked: a page of theirs shown before
    // is shown again, unless the user turned to another page meanwhile.
    if (currentPage == pageWhileAsked_) currentPage = pageBeforeAsk_;
    buildPages();
    if (ratingAnswered) ratingAnswered();
}

void COdoDoc::buildPages() {
    pages =
        buildPageList(records[0], overlayCount_, assessment_.has_value(), accuracy_.has_value());
    currentPage = std::clamp(currentPage, 0, std::max(pageCount() - 1, 0));
}

void COdoDoc::refreshEditNotes(const std::string& path) {
    editNotes_.clear();
    const int asked = ++editNotesAsked_;
    editNotesKnown_ = path.empty() || !askEditNotes;
    if (editNotesKnown_) return;
    askEditNotes(path, [this, asked](std::vector<std::string> notes) {
        if (asked != editNotesAsked_) return;
        editNotesKnown_ = true;
        if (notes == editNotes_) return;
        editNotes_ = std::move(notes);
        host_.UpdateAllViews();
    });
}

bool COdoDoc::OnNewDocument() {
    if (!SaveModified()) return false;
    // An unsaved record had its question in SaveModified; the answer stands.
    if (recordsLoaded && isTemporaryRecord() && !unsaved_) Save(pathName_);
    host_.ShowMenu(kMenuMain);
    pathName_.clear();
    writtenPath_.clear();
    refreshEditNotes({});
    modified_ = false;
    unsaved_ = false;
    recordsLoaded = 0;
    overlayCount_ = 0;
    assessment_.reset();
    accuracy_.reset();
    ratingMessage_.clear();
    kept_.reset();
    ratingPending_ = ratingFailed_ = ratingKnown_ = false;
    ++ratingAsked_; // an answer still to come is for a record no longer shown
    pages.clear();
    currentPage = 0;
    host_.UpdateAllViews();
    return true;
}

void COdoDoc::OnCloseDocument() {
    if (isTemporaryRecord() && !unsaved_) Save(pathName_);
}

COdoDoc::SaveOutcome COdoDoc::Save(const std::string& path) {
    std::string target = path;
    bool askName = isTemporaryRecordPath(path);
    while (askName) {
        const auto chosen = host_.AskSaveFileName({".test", "Test (*.test)", host_.recordFolder()});
        if (!chosen) return SaveOutcome::Cancelled;
        target = *chosen;
        if (!FileExists(target)) break;
        const Answer a = ui().AskYesNoCancel("LUMO", "Do you want to overwrite file");
        if (a == Answer::Cancel) return SaveOutcome::Cancelled;
        if (a == Answer::Yes) askName = false;
    }
    saveError_.clear();
    errno = 0;
    if (!records[0].save(target)) {
        if (errno != 0) saveError_ = systemErrorText(errno);
        return SaveOutcome::Failed;
    }
    // A save over the file the record came from is a new version of it: the library is told
    // what changed. Another name is another file, with a history of its own.
    const std::string written = absoluteNormalPath(target);
    if (!unsaved_ && written == writtenPath_) savingChanges_ = recordChanges(written_, records[0]);
    if (autoExport) autoExport(records[0]);
    savingChanges_.clear();
    written_ = records[0];
    writtenPath_ = written;
    // Asked after the library was handed the file: it answers in that order.
    refreshEditNotes(written);
    // Only a file that was written becomes the document's file.
    SetPathName(target);
    modified_ = false;
    unsaved_ = false;
    host_.UpdateAllViews();
    return SaveOutcome::Saved;
}

std::string COdoDoc::saveFailureText(const std::string& path) const {
    std::string message = cformat("Unable to save test file %s", fileNameToUtf8(path).c_str());
    if (!saveError_.empty()) message += ": " + saveError_;
    return message;
}

bool COdoDoc::SaveModified() {
    // A temporary record on disk has its own rule; one that was never written is asked
    // about like any changed record, or it would be gone without a word.
    if (!recordsLoaded || !modified_ || (isTemporaryRecord() && !unsaved_)) return true;
    // Given up: whatever leaves the record next must not ask about the changes again.
    return askToSave([this] { modified_ = false; });
}

bool COdoDoc::SaveTemporaryRecord() {
    if (!recordsLoaded || !isTemporaryRecord()) return true;
    return askToSave([] {});
}

// "Save changes to NAME?": Yes saves (true only when the save went through, so the changes
// stay in memory otherwise), No runs onNo and goes on, Cancel stays.
bool COdoDoc::askToSave(const std::function<void()>& onNo) {
    const std::string name = std::filesystem::path(pathName_).filename().string();
    switch (ui().AskYesNoCancel("LUMO", "Save changes to " + fileNameToUtf8(name) + "?")) {
    case Answer::Yes: {
        const SaveOutcome outcome = Save(pathName_);
        if (outcome == SaveOutcome::Failed) ui().ShowMessage(saveFailureText(pathName_));
        return outcome == SaveOutcome::Saved;
    }
    case Answer::No:
        onNo();
        return true;
    default:
        return false;
    }
}

void COdoDoc::ShowUnsavedRecord(const luTest& record, const std::string& path) {
    records[0] = record;
    writtenPath_.clear();
    refreshEditNotes({});
    recordsLoaded = 1;
    overlayCount_ = 0;
    currentPage = 0;
    // Not added to the recent files: there is no such file to open again.
    pathName_ = absoluteNormalPath(path);
    modified_ = true;
    unsaved_ = true;
    refreshAssessment();
    host_.ShowMenu(kMenuRecord);
    host_.UpdateAllViews();
}

void COdoDoc::SetPathName(const std::string& path) {
    pathName_ = absoluteNormalPath(path);
    host_.AddToRecentFileList(pathName_);
}

bool COdoDoc::isTemporaryRecord() const {
    return isTemporaryRecordPath(pathName_);
}

bool isTemporaryRecordPath(const std::string& path) {
    return path.find(kTemporaryRecordName) != std::string::npos ||
           std::filesystem::path(path).filename() == kRunTestRecordName;
}

} // namespace lumo
