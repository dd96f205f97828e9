#pragma once
// The automatic exports that wait for the record library. The XML (and so the PDF) of a record
// carries its CT's assessment and the edits that made it, and both come from the library's
// thread: the window never asks the library itself. An export handed over here is held with a
// copy of the record as it was saved or opened, and the library is asked for the CT's rating
// and for the edits of the record file's content; once both answers are in, the export runs on
// that copy with what they give, or without the part the library could not give. The window may
// show another record by then: the copy is what is exported, and nothing is written into the record
// shown.
//
// Held exports run on the window's thread, each once its answer is in, in the order they were
// handed over, one at a time and never inside one another (an export keeps the window alive
// while it waits on the report generator), and not while a hold is kept: a download or a run
// from the PC talks to the device meanwhile.

#include "app/COdoDoc.h"
#include "records/Accuracy.h"
#include "records/luTest.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QObject;

namespace lumo {

class HeldExports {
  public:
    // One export: the held copy of the record, the reading against its CT's rating to write
    // (none when the CT has no rating or the library could not give it), and what the edits
    // that made the record changed, one line an edit (none when the library could not say).
    using Export = std::function<void(luTest& record, const std::optional<RatedReading>& reading,
                                      const std::vector<std::string>& editNotes)>;
    // How the library is asked for the edits of a record file's content (its SHA-256); the
    // answer, on the window's thread, is nullopt when the library could not give them.
    using EditsQuestion = std::function<void(
        const std::string& hash, std::function<void(std::optional<std::vector<std::string>>)>)>;

    // ask, askEdits: how the record library is asked; their answers come on the window's thread.
    HeldExports(RatingQuestion ask, EditsQuestion askEdits);
    ~HeldExports();
    HeldExports(const HeldExports&) = delete;
    HeldExports& operator=(const HeldExports&) = delete;

    // Holds run for a copy of record. reading: the reading when it is known already; otherwise
    // the library is asked for the CT's rating (the record must have a serial number). Then
    // queueFirst (may be empty) is called, for what the library's thread must do before the
    // edits are asked (it answers in order: a save's add makes the version whose edits the
    // export names), and the edits of the record file as it is now are asked (none for a file
    // that cannot be read).
    void add(const luTest& record, Export run,
             std::optional<std::optional<RatedReading>> reading = std::nullopt,
             const std::function<void()>& queueFirst = {});

    // While a hold lives no held export runs; the last hold to go runs those whose answer came
    // meanwhile, before it returns.
    class Hold {
      public:
        explicit Hold(HeldExports& exports);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

      private:
        HeldExports& exports_;
    };

    // Runs every held export now: those whose answer is in with their assessment, the others
    // without one (the window is closing and will not hear their answers).
    void finish();

    // Exports held and not run yet.
    std::size_t size() const { return items_.size(); }

  private:
    struct Item {
        luTest record;
        Export run;
        bool rated = false; // the rating's answer is in
        bool noted = false; // the edits' answer is in
        std::optional<RatedReading> reading;
        std::vector<std::string> editNotes;
        bool ready() const { return rated && noted; }
    };
    void runReady();

    RatingQuestion ask_;
    EditsQuestion askEdits_;
    std::deque<std::shared_ptr<Item>> items_;
    int holds_ = 0;
    bool running_ = false;
    // Where the answers schedule the run, so it follows everything else the answer does.
    std::unique_ptr<QObject> context_;
};

} // namespace lumo
