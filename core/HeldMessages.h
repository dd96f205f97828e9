#pragma once
// For work done many times over in a batch: a channel that holds the messages an operation
// shows (with their captions) instead of showing them one box or line at a time, and shows no
// please-wait box, since the batch has its own progress. The caller names the held messages
// in its one summary. Questions, the folder browser, the caption and the pumping of window
// messages go on to the interface it forwards to, so the window stays alive and Abort works.
// It is handed to the operation as its channel, never installed for the process.

#include "core/UserInterface.h"

#include <string>
#include <vector>

namespace lumo {

class HeldMessages : public UserInterface {
  public:
    struct Message {
        std::string caption, text;
        bool operator==(const Message&) const = default;
    };

    explicit HeldMessages(UserInterface& forwardTo);
    HeldMessages(const HeldMessages&) = delete;
    HeldMessages& operator=(const HeldMessages&) = delete;

    // The messages held so far, oldest first; taking them empties the list.
    const std::vector<Message>& messages() const { return messages_; }
    std::vector<Message> take();

    void ShowCaptioned(const std::string& caption, const std::string& text) override;
    Answer AskYesNo(const std::string& caption, const std::string& text) override;
    Answer AskYesNoCancel(const std::string& caption, const std::string& text) override;
    std::optional<std::string> BrowseForFolder(const std::string& title,
                                               const std::string& startFolder) override;
    std::string MainCaption() override;
    void SetMainCaption(const std::string& caption) override;
    void PumpMessages(int maxMessages) override;
    void RunWithWaitDialog(const std::string& caption, const std::string& text,
                           const std::function<void()>& work) override;

  private:
    UserInterface& previous_; // what the calls go on to
    std::vector<Message> messages_;
};

} // namespace lumo
