#include "app/HeldExports.h"

#include "core/TextEncoding.h"
#include "library/RecordLibrary.h"

#include <QObject>

#include <algorithm>

namespace lumo {

HeldExports::HeldExports(RatingQuestion ask)
    : ask_(std::move(ask)), context_(std::make_unique<QObject>()) {}

HeldExports::~HeldExports() = default;

void HeldExports::add(const luTest& record, Export run) {
    auto item = std::make_shared<Item>(Item{record, std::move(run), false, std::nullopt});
    items_.push_back(item);
    // Keyed as the document asks, so both wait on one question.
    const std::string manufacturer = codePageToUtf8(trimmedText(record.manufacturer));
    const std::string serial = codePageToUtf8(trimmedText(record.serialnumber));
    ask_(manufacturer, serial,
         [this, held = std::weak_ptr<Item>(item)](std::optional<std::optional<KeptRating>> kept,
                                                  const std::string&) {
             const auto item = held.lock();
             if (!item || item->answered) return; // run already (finish)
             item->answered = true;
             if (kept && *kept) item->reading = readAgainstRating(item->record, (*kept)->rating);
             QMetaObject::invokeMethod(
                 context_.get(), [this] { runReady(); }, Qt::QueuedConnection);
         });
}

HeldExports::Hold::Hold(HeldExports& exports) : exports_(exports) {
    ++exports_.holds_;
}

HeldExports::Hold::~Hold() {
    if (--exports_.holds_ == 0) exports_.runReady();
}

void HeldExports::finish() {
    for (const auto& item : items_)
        item->answered = true;
    runReady();
}

void HeldExports::runReady() {
    if (running_) return; // the export under way runs the others after it
    running_ = true;
    struct Done {
        bool& running;
        ~Done() { running = false; }
    } done{running_};
    while (holds_ == 0) {
        const auto next = std::find_if(items_.begin(), items_.end(),
                                       [](const auto& item) { return item->answered; });
        if (next == items_.end()) break;
        const std::shared_ptr<Item> item = *next;
        items_.erase(next);
        item->run(item->record, item->reading);
    }
}

} // namespace lumo
