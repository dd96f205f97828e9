/*
 * Queues messages in the order they are shown and passes questions, folder browsing, captions and
 * pumping straight to the wrapped interface.
 */
#include "core/HeldMessages.h"

namespace lumo {

// Keeps a reference only: forwardTo must outlive this object.
HeldMessages::HeldMessages(UserInterface& forwardTo) : previous_(forwardTo) {}

std::vector<HeldMessages::Message> HeldMessages::take() {
    // Swapping leaves the member empty, so a message is handed out once and the next operation
    // starts with a clean list.
    std::vector<Message> out;
    out.swap(messages_);
    return out;
}

void HeldMessages::ShowCaptioned(const std::string& caption, const std::string& text) {
    messages_.push_back({caption, text});
}

// Asked at once, so the user may answer before seeing messages held earlier.
Answer HeldMessages::AskYesNo(const std::string& caption, const std::string& text) {
    return previous_.AskYesNo(caption, text);
}

Answer HeldMessages::AskYesNoCancel(const std::string& caption, const std::string& text) {
    return previous_.AskYesNoCancel(caption, text);
}

std::optional<std::string> HeldMessages::BrowseForFolder(const std::string& title,
                                                         const std::string& startFolder) {
    return previous_.BrowseForFolder(title, startFolder);
}

std::string HeldMessages::MainCaption() {
    return previous_.MainCaption();
}

void HeldMessages::SetMainCaption(const std::string& caption) {
    previous_.SetMainCaption(caption);
}

void HeldMessages::PumpMessages(int maxMessages) {
    previous_.PumpMessages(maxMessages);
}

void HeldMessages::RunWithWaitDialog(const std::string&, const std::string&,
                                     const std::function<void()>& work) {
    // Runs on the caller's thread and returns when the work is done; an exception from it reaches
    // the caller.
    work();
}

} // namespace lumo
