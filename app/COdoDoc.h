#pragma once
// The document: the record shown (two while an overlay is shown), the report's page list
// and the current page. It opens and saves record files; the view and the renderer read it.

#include "app/DocumentHost.h"
#include "library/RatingStore.h"
#include "records/Assessment.h"
#include "records/AutoExportCallback.h"
#include "records/luTest.h"
#include "report/ReportSource.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

// The name part that marks the temporary record of a PC-run test: leaving such a record asks
// the user to save it under another name.
inline constexpr const char* kTemporaryRecordName = "RunTest.test";
// The file a run from the PC writes and opens. The next run writes over it, so it is as
// temporary as a path holding kTemporaryRecordName.
inline constexpr const char* kRunTestRecordName = "RunTest.tst-lumo";

// True for a path of the temporary record of a PC-run test.
bool isTemporaryRecordPath(const std::string& path);

// The rating the record library keeps for a CT (empty: none kept), or nullopt with the reason
// the library could not give it.
using RatingAnswer =
    std::function<void(std::optional<std::optional<KeptRating>> kept, const std::string& error)>;
// Asks the record library for the rating of the CT of that manufacturer and serial number
// (UTF-8, trimmed); the answer comes later, on the window's thread.
using RatingQuestion = std::function<void(const std::string& manufacturer,
                                          const std::string& serial, RatingAnswer answer)>;

// Asks the record library what edits made the record of the file at path (one line an edit,
// RecordVersions::editNotes); the answer comes later, on the window's thread.
using EditNotesQuestion = std::function<void(
    const std::string& path, std::function<void(std::vector<std::string> notes)> answer)>;

// What the document says while the library has not answered yet.
inline constexpr const char* kReadingRatingMessage =
    "Reading the CT rating from the record library...";

class COdoDoc : public ReportSource {
  public:
    enum class SaveOutcome { Saved, Cancelled, Failed };

    explicit COdoDoc(DocumentHost& host) : host_(host) {}

    // Runs after every successful save and after a single record was opened (not an
    // overlay): the application's automatic export. Empty: nothing runs.
    AutoExportCallback autoExport;

    // Loads the file (or the two files of the overlay request) and builds the page list;
    // shows the record menu on success. A failed open leaves the document empty.
    bool OnOpenDocument(const std::string& path);
    // Close Test: the question about a changed record, the temporary-record rule, the main
    // menu, an empty document. False, with the record still shown, when the user stays.
    bool OnNewDocument();
    // Leaving the application: the temporary-record rule.
    void OnCloseDocument();
    // Saves record 0. A temporary record's path asks for another name first.
    bool OnSaveDocument(const std::string& path) { return Save(path) == SaveOutcome::Saved; }
    // The same save, telling a cancelled dialog from a failed write (saveError() says why).
    SaveOutcome Save(const std::string& path);
    // While the callback after a save runs: what the edits since the record was opened or
    // last saved changed (RecordChanges.h), for the library's version of the file. Empty after
    // an open, for a save under another name or of a record never written, and once the
    // callback has run.
    const std::vector<std::string>& changesBeingSaved() const { return savingChanges_; }
    // The system's reason for the last failed write of Save.
    const std::string& saveError() const { return saveError_; }
    // "Unable to save test file PATH", with ": REASON" when the last failed write had one.
    std::string saveFailureText(const std::string& path) const;
    // Before the shown record is left (another record opened, Close Test, the window closed):
    // a changed record that is not temporary asks "Save changes to NAME?". Yes saves it and
    // goes on, but a failed save says why and stays; No gives the changes up and goes on;
    // Cancel stays. True to go on. A temporary record on disk keeps its own rule (a name is
    // asked for on Close and on leaving the application); an unsaved one is asked about here.
    bool SaveModified();

    // Before a run from the PC writes the temporary record again: a temporary record shown
    // now asks "Save changes to NAME?". Yes asks for a name and saves it (a failed save says
    // why and stays), No gives it up, Cancel stays. True to go on with the run.
    bool SaveTemporaryRecord();
    // Shows a record that could not be written to path (a run's record in a read-only folder,
    // on a full disk): it becomes the document, changed and unsaved, with path as its
    // temporary name, so any way of leaving it asks for a name first.
    void ShowUnsavedRecord(const luTest& record, const std::string& path);
    // True while the shown record has never been written to its path.
    bool isUnsavedRecord() const { return unsaved_; }

    const std::string& GetPathName() const { return pathName_; }
    // Sets the document's file (made absolute) and adds it to the recent files.
    void SetPathName(const std::string& path);
    bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool modified = true) { modified_ = modified; }

    int pageCount() const { return static_cast<int>(pages.size()); }
    bool isTemporaryRecord() const;

    // ReportSource
    const std::vector<PageEntry>& pageList() const override { return pages; }
    int overlayCount() const override { return overlayCount_; }
    const luTest& record(int i) const override { return records[i == 1 ? 1 : 0]; }
    const Assessment* assessment() const override { return assessment_ ? &*assessment_ : nullptr; }
    const AccuracyReport* accuracy() const override { return accuracy_ ? &*accuracy_ : nullptr; }
    // The library's answer for the file shown, asked when it is opened and after each save.
    const std::vector<std::string>& editNotes() const override { return editNotes_; }
    // Whether the library's answer about the shown file's edits is in (editNotes holds it).
    bool editNotesKnown() const { return editNotesKnown_; }
    EditNotesQuestion askEditNotes;

    // How the document asks the record library for a CT's rating; empty: no library, and so
    // no rating.
    RatingQuestion askRating;
    // Called on the window's thread when the library's answer changed the assessment (or said
    // it cannot be given): the views redraw, the status bar names a failure.
    std::function<void()> ratingAnswered;

    // Asks the record library for the shown record's CT rating, and rebuilds the page list (the
    // assessment and Accuracy pages come and go with the rating), keeping the current page
    // inside it. Until the answer is in there is no assessment (never one from the rating
    // asked before); when it comes, the record is read against it and the pages are rebuilt
    // again. No assessment for an overlay, a CT without a rating or a library that cannot be
    // read; ratingMessage() says why when there is none.
    void refreshAssessment();
    const std::string& ratingMessage() const { return ratingMessage_; }
    // The rating the library gave for the shown CT, with who set it and when; empty while not
    // asked, not answered or none is kept.
    const std::optional<KeptRating>& keptRating() const { return kept_; }
    // Whether the library's answer for the shown record is in, and whether it failed.
    bool ratingPending() const { return ratingPending_; }
    // The library's answer for the shown record is in and gave a rating or none: assessment()
    // is then what the library's rating makes of the record as it is now.
    bool ratingKnown() const { return ratingKnown_; }
    bool ratingFailed() const { return ratingFailed_; }

    int recordsLoaded = 0;
    luTest records[2];
    int currentPage = 0;
    // One entry a page, as many as the record needs.
    std::vector<PageEntry> pages;

  private:
    // Asks the library about the file at path; none is shown until the answer is in.
    void refreshEditNotes(const std::string& path);
    bool askToSave(const std::function<void()>& onNo);
    void takeRating(std::optional<std::optional<KeptRating>> kept, const std::string& error);
    void buildPages();
    DocumentHost& host_;
    int overlayCount_ = 0;
    std::string pathName_;
    bool modified_ = false;
    bool unsaved_ = false;
    std::optional<Assessment> assessment_;
    std::optional<AccuracyReport> accuracy_; // at the default burden and the exciting pf range
    std::string ratingMessage_;
    std::optional<KeptRating> kept_;
    bool ratingPending_ = false;
    bool ratingKnown_ = false;
    bool ratingFailed_ = false;
    // Counts the questions: only the answer to the last one counts.
    int ratingAsked_ = 0;
    // The page shown when the rating was asked for, and once the page list lost the pages of
    // the assessment meanwhile.
    int pageBeforeAsk_ = 0;
    int pageWhileAsked_ = 0;
    std::string saveError_;
    // The record as it was opened or last saved, and where: what a save to the same file
    // changed is told against it.
    luTest written_;
    std::string writtenPath_;
    std::vector<std::string> savingChanges_;
    std::vector<std::string> editNotes_;
    int editNotesAsked_ = 0; // only the answer to the last question counts
    bool editNotesKnown_ = true;
};

} // namespace lumo
