#pragma once
// The automatic exports that wait for the record library. The XML (and so the PDF) of a record
// carries its CT's assessment, and the rating it is read against comes from the library's
// thread: the window never asks the library itself. An export handed over here is held with a
// copy of the record as it was saved or opened, and the library is asked for the CT's rating;
// once the answer is in, the export runs on that copy with the assessment the answer gives, or
// with none when the library could not give it. The window may show another record by then:
// the copy is what is exported, and nothing is written into the record shown.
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

class QObject;

namespace lumo {

class HeldExports {
  public:
    // One export: the held copy of the record, and the reading against its CT's rating to
    // write (none when the CT has no rating or the library could not give it).
    using Export = std::function<void(luTest& record, const std::optional<RatedReading>& reading)>;

    // ask: how the record library is asked for a CT's rating; its answers come on the window's
    // thread.
    explicit HeldExports(RatingQuestion ask);
    ~HeldExports();
    HeldExports(const HeldExports&) = delete;
    HeldExports& operator=(const HeldExports&) = delete;

    // Holds run for a copy of record, which must have a serial number, and asks for its CT's
    // rating.
    void add(const luTest& record, Export run);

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
        bool answered = false;
        std::optional<RatedReading> reading;
    };
    void runReady();

    RatingQuestion ask_;
    std::deque<std::shared_ptr<Item>> items_;
    int holds_ = 0;
    bool running_ = false;
    // Where the answers schedule the run, so it follows everything else the answer does.
    std::unique_ptr<QObject> context_;
};

} // namespace lumo
