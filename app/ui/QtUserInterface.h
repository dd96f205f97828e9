#pragma once
// The user-interface seam for the window: message boxes owned by no window, Yes/No(/Cancel)
// questions, the folder chooser, the main window's caption, the bounded message pump and
// the modal please-wait box that runs one piece of work.

#include "core/UserInterface.h"

#include <QPointer>
#include <QWidget>

namespace lumo {

// The main window's dynamic property holding a note that follows its caption ("  -
// RunTest.tst-lumo (not saved)"). The caption read and written here is the one without it.
inline constexpr const char* kCaptionNoteProperty = "lumoCaptionNote";

class QtUserInterface : public UserInterface {
  public:
    // Installs itself as the process's user interface; the destructor restores the previous.
    QtUserInterface();
    ~QtUserInterface() override;
    QtUserInterface(const QtUserInterface&) = delete;
    QtUserInterface& operator=(const QtUserInterface&) = delete;

    // The window whose title is the main caption (not owned; may go away first).
    void setMainWindow(QWidget* window) { mainWindow_ = window; }
    // Folder of the please-wait box's animation ("progress.gif").
    void setInstallDir(const std::string& folder) { installDir_ = folder; }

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
    UserInterface* previous_;
    QPointer<QWidget> mainWindow_;
    std::string caption_ = "LUMO";
    std::string installDir_;
};

} // namespace lumo
