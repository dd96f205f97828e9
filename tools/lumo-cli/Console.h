#pragma once
// lumo-cli's user interface: what the application would show in a message box goes to the
// command's error stream as "Caption: text", and is counted, so a command can tell that a
// routine which reports only through messages has failed. Questions get their default answer
// (No, Cancel), the folder browser is cancelled, and a please-wait box prints its text.

#include "core/UserInterface.h"

#include <iosfwd>

namespace lumo::cli {

class Console : public UserInterface {
  public:
    // The command's channel (Io::channel), handed to what the command runs.
    explicit Console(std::ostream& err);
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // The messages shown so far.
    int shown() const { return shown_; }

    void ShowCaptioned(const std::string& caption, const std::string& text) override;
    Answer AskYesNo(const std::string& caption, const std::string& text) override;
    Answer AskYesNoCancel(const std::string& caption, const std::string& text) override;
    std::optional<std::string> BrowseForFolder(const std::string& title,
                                               const std::string& startFolder) override;
    std::string MainCaption() override { return caption_; }
    void SetMainCaption(const std::string& caption) override { caption_ = caption; }
    void PumpMessages(int) override {}
    void RunWithWaitDialog(const std::string& caption, const std::string& text,
                           const std::function<void()>& work) override;

  private:
    std::ostream& err_;
    std::string caption_ = "LUMO";
    int shown_ = 0;
};

} // namespace lumo::cli
