#pragma once
// How core code reaches the user: messages, questions, the folder browser, the main window
// caption and the dispatch of pending window messages during long waits. The application
// implements it with Qt; tests use a scripted fake; command-line tools print to stderr.
// All calls come from the user-interface thread.

#include <functional>
#include <optional>
#include <string>

namespace lumo {

enum class Answer { Ok, Cancel, Yes, No };

class UserInterface {
  public:
    virtual ~UserInterface() = default;

    // A message box with one OK button, owned by no window. ShowMessage uses the caption
    // "LUMO", ShowWarning "Warning"; other captions ("Failed", "OLE Error") go through
    // ShowCaptioned. Returns when the user closed it.
    virtual void ShowCaptioned(const std::string& caption, const std::string& text) = 0;
    void ShowMessage(const std::string& text) { ShowCaptioned("LUMO", text); }
    void ShowWarning(const std::string& text) { ShowCaptioned("Warning", text); }

    // Yes/No and Yes/No/Cancel questions; the answer the user gave.
    virtual Answer AskYesNo(const std::string& caption, const std::string& text) = 0;
    virtual Answer AskYesNoCancel(const std::string& caption, const std::string& text) = 0;

    // The folder browser; nothing when the user cancels.
    virtual std::optional<std::string> BrowseForFolder(const std::string& title,
                                                       const std::string& startFolder) = 0;

    // The main window's caption, read and rewritten by the application when the device
    // answers or stops answering.
    virtual std::string MainCaption() = 0;
    virtual void SetMainCaption(const std::string& caption) = 0;

    // Dispatches pending window messages (at most maxMessages) so windows repaint and Abort
    // buttons work during a wait. Anything may run inside: callers must not rely on their own
    // state staying unchanged across the call.
    virtual void PumpMessages(int maxMessages) = 0;

    // Runs work while a modal please-wait box shows caption and text (the automatic export's
    // "Please Wait ..."). Without a window the work simply runs.
    virtual void RunWithWaitDialog(const std::string& caption, const std::string& text,
                                   const std::function<void()>& work) {
        (void)caption;
        (void)text;
        work();
    }
};

// A channel to standard error: messages with their caption, questions answered with their
// default (No / Cancel), the folder browser cancelled, no pumping. What a program without a
// window hands to the operations it runs.
UserInterface& consoleUserInterface();

// The window's own interface, for the window's code in app/ only (its dialogs and File
// Utilities); every other operation is handed its channel by its owner. Until one is
// installed, the console one. Not for new code.
UserInterface& ui();
// Installs an interface (not owned; nullptr restores the console one). Returns the previous.
UserInterface* setUserInterface(UserInterface* next);

} // namespace lumo
