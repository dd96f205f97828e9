/*
 * Queues exports until the rating and the edits of an item are both settled, then runs them one
 * after another. add stores the item and asks the questions; each answer sets its flag and posts
 * runReady, the one place that runs an item. The last Hold to end and finish call runReady
 * directly. Flags, hold count and running_ have no lock, so calls and answers belong on one
 * thread.
 */
#include "app/HeldExports.h"

#include "core/AtomicFile.h"
#include "core/TextEncoding.h"
#include "library/LibraryIndexer.h"
#include "library/RecordLibrary.h"

#include <QObject>

#include <algorithm>

namespace lumo {

HeldExports::HeldExports(RatingQuestion ask, EditsQuestion askEdits)
    : ask_(std::move(ask)), askEdits_(std::move(askEdits)), context_(std::make_unique<QObject>()) {}

HeldExports::~HeldExports() = default;

void HeldExports::add(const luTest& record, Export run,
                      std::optional<std::optional<RatedReading>> reading,
                      const std::function<void()>& queueFirst) {
    auto item = std::make_shared<Item>();
    item->record = record;
    item->run = std::move(run);
    items_.push_back(item);
    // The answers hold the item weakly: once it is gone, run or destroyed with the queue, a late
    // answer returns before it touches this.
    const std::weak_ptr<Item> held = item;
    // Each answer schedules the run: it follows everything else the answer does.
    const auto answered = [this] {
        QMetaObject::invokeMethod(
            context_.get(), [this] { runReady(); }, Qt::QueuedConnection);
    };
    if (reading) {
        // A reading passed in skips the question, even one whose inner optional is empty (known to
        // have no rating). No run is posted here, as the edits step below does that.
        item->rated = true;
        item->reading = *reading;
    } else {
        // Keyed as the document asks, so both wait on one question.
        const std::string manufacturer = codePageToUtf8(trimmedText(record.manufacturer));
        const std::string serial = codePageToUtf8(trimmedText(record.serialnumber));
        ask_(manufacturer, serial,
             [held, answered](std::optional<std::optional<KeptRating>> kept, const std::string&) {
                 const auto item = held.lock();
                 if (!item || item->rated) return; // run already (finish)
                 item->rated = true;
                 if (kept && *kept)
                     item->reading = readAgainstRating(item->record, (*kept)->rating);
                 answered();
             });
    }
    if (queueFirst) queueFirst();
    // The content as handed over: a later save of the same file is another version.
    const auto bytes = record.filePath.empty() ? std::nullopt : readWholeFile(record.filePath);
    if (!bytes) {
        item->noted = true;
        answered();
        return;
    }
    askEdits_(recordContentHash(*bytes),
              [held, answered](std::optional<std::vector<std::string>> notes) {
                  const auto item = held.lock();
                  if (!item || item->noted) return;
                  item->noted = true;
                  // A library that cannot say exports without edits.
                  if (notes) item->editNotes = std::move(*notes);
                  answered();
              });
}

HeldExports::Hold::Hold(HeldExports& exports) : exports_(exports) {
    ++exports_.holds_;
}

HeldExports::Hold::~Hold() {
    if (--exports_.holds_ == 0) exports_.runReady();
}

void HeldExports::finish() {
    // Setting both flags makes each item ready with what it has, and an answer still to come stops
    // at its flag test.
    for (const auto& item : items_)
        item->rated = item->noted = true;
    runReady();
}

void HeldExports::runReady() {
    if (running_) return; // the export under way runs the others after it
    running_ = true;
    // Clears running_ on every way out, an exception from an export included; left set, it would
    // block all later runs.
    struct Done {
        bool& running;
        ~Done() { running = false; }
    } done{running_};
    while (holds_ == 0) {
        const auto next = std::find_if(items_.begin(), items_.end(),
                                       [](const auto& item) { return item->ready(); });
        if (next == items_.end()) break;
        // Taken off the queue before it runs, since an export may let in events that add items and
        // invalidate the iterator; the local pointer keeps the item alive.
        const std::shared_ptr<Item> item = *next;
        items_.erase(next);
        item->run(item->record, item->reading, item->editNotes);
    }
}

} // namespace lumo
