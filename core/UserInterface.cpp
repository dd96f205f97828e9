/*
 * Supplies the console channel and keeps the pointer that says which interface ui() hands out. The
 * pointer is plain shared state without a lock, and null in it stands for the console.
 */
#include "core/UserInterface.h"

#include <cstdio>

namespace lumo {
namespace {

class ConsoleUserInterface : public UserInterface {
  public:
    void ShowCaptioned(const std::string& caption, const std::string& text) override {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    }
    Answer AskYesNo(const std::string& caption, const std::string& text) override {
        // The message goes out with the answer attached, so the error output shows what was chosen
        // without anyone being asked.
        ShowCaptioned(caption, text + " [answered No]");
        return Answer::No;
    }
    Answer AskYesNoCancel(const std::string& caption, const std::string& text) override {
        ShowCaptioned(caption, text + " [answered Cancel]");
        return Answer::Cancel;
    }
    std::optional<std::string> BrowseForFolder(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    // The caption is only remembered, so code that reads it and writes it back works without a
    // window.
    std::string MainCaption() override { return caption_; }
    void SetMainCaption(const std::string& caption) override { caption_ = caption; }
    void PumpMessages(int) override {}
    // No dialog to show: the work runs, and its own messages say what happened.
    void RunWithWaitDialog(const std::string&, const std::string&,
                           const std::function<void()>& work) override {
        // Runs in the caller's thread and is finished on return; an exception from work passes
        // straight through.
        work();
    }

  private:
    std::string caption_ = "LUMO";
};

ConsoleUserInterface& console() {
    // Created on first use and then shared by all callers, its remembered caption included.
    static ConsoleUserInterface instance;
    return instance;
}

UserInterface* current = nullptr;

} // namespace

UserInterface& consoleUserInterface() {
    // Gives the console one even while another interface is installed.
    return console();
}

UserInterface& ui() {
    return current ? *current : console();
}

UserInterface* setUserInterface(UserInterface* next) {
    // Null when the console was in use, so handing the result back later restores either state.
    // The installed object must outlive its time here.
    UserInterface* previous = current;
    current = next;
    return previous;
}

} // namespace lumo
