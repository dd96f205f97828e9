#pragma once
// Dialogs answered by the test instead of a user. Each kind of dialog (its class) gets an
// answer: a function that fills the dialog as a user would and returns whether it was
// accepted, or one that returns nothing, for a dialog the caller only shows (then the
// dialog's own result counts: an OK pressed inside the answer accepted it). A dialog nobody
// answers fails the test and is cancelled, where on the screen it would wait for a user who
// never comes. The print dialogs are answered by the functions below; the file manager's
// folders are recorded.

#include "app/DialogRunner.h"

#include <QDialog>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

class QPrinter;
class QWidget;

namespace lumo::test {

class ScriptedDialogs : public DialogRunner {
  public:
    // From now on, every dialog of class Dialog is answered by `answer` (bool(Dialog&), or
    // void(Dialog&) for the dialog's own result); it replaces the class's earlier answer.
    template <class Dialog, class Answer> void answer(Answer answer) {
        answers_[std::type_index(typeid(Dialog))] =
            std::make_shared<Run>([answer = std::move(answer)](QDialog& dialog) mutable -> bool {
                auto& d = static_cast<Dialog&>(dialog);
                if constexpr (std::is_void_v<std::invoke_result_t<Answer&, Dialog&>>) {
                    answer(d);
                    return dialog.result() == QDialog::Accepted;
                } else {
                    return static_cast<bool>(answer(d));
                }
            });
    }
    // Dialogs of class Dialog run as on the screen (exec), after `prepare`: for a dialog that
    // does its work and closes itself, such as a transfer.
    template <class Dialog> void runModal(std::function<void(Dialog&)> prepare = {}) {
        answer<Dialog>([prepare = std::move(prepare)](Dialog& d) {
            if (prepare) prepare(d);
            return d.exec() == QDialog::Accepted;
        });
    }
    // Dialogs of class Dialog are cancelled without a look.
    template <class Dialog> void cancel() {
        answer<Dialog>([](Dialog&) { return false; });
    }
    // How many dialogs of class Dialog were run.
    template <class Dialog> int runs() const {
        const auto it = runs_.find(std::type_index(typeid(Dialog)));
        return it == runs_.end() ? 0 : it->second;
    }

    bool run(QDialog& dialog) override {
        const std::type_index type(typeid(dialog));
        ++runs_[type];
        shown.push_back(dialog.windowTitle().toStdString());
        const auto it = answers_.find(type);
        if (it == answers_.end()) {
            ADD_FAILURE() << "no answer for the dialog \"" << shown.back() << "\" (" << type.name()
                          << ")";
            return false;
        }
        // Held while it runs: the answer may give its class a new answer.
        const std::shared_ptr<Run> answer = it->second;
        return (*answer)(dialog);
    }
    bool print(QPrinter& printer, int pages, QWidget* parent) override {
        ++printRuns;
        if (!printAnswer) {
            ADD_FAILURE() << "no answer for the print dialog";
            return false;
        }
        return printAnswer(printer, pages, parent);
    }
    void preview(QPrinter& printer, const std::function<void(QPrinter*)>& paint,
                 QWidget* parent) override {
        ++previewRuns;
        if (!previewAnswer) {
            ADD_FAILURE() << "no answer for the print preview";
            return;
        }
        previewAnswer(printer, paint, parent);
    }
    bool pageSetup(QPrinter& printer, QWidget* parent) override {
        ++pageSetupRuns;
        if (!pageSetupAnswer) {
            ADD_FAILURE() << "no answer for the page set-up dialog";
            return false;
        }
        return pageSetupAnswer(printer, parent);
    }
    void openFolder(const std::string& folder) override { openedFolders.push_back(folder); }

    // The window title of every dialog run, in order.
    std::vector<std::string> shown;
    // The print dialog: true for Print, with the range left on the printer.
    std::function<bool(QPrinter&, int pages, QWidget* parent)> printAnswer;
    // The preview: `paint` draws the pages on the printer it is handed.
    std::function<void(QPrinter&, const std::function<void(QPrinter*)>& paint, QWidget*)>
        previewAnswer;
    std::function<bool(QPrinter&, QWidget* parent)> pageSetupAnswer;
    int printRuns = 0, previewRuns = 0, pageSetupRuns = 0;
    // The folders the file manager was opened on.
    std::vector<std::string> openedFolders;

  private:
    using Run = std::function<bool(QDialog&)>;
    std::map<std::type_index, std::shared_ptr<Run>> answers_;
    std::map<std::type_index, int> runs_;
};

} // namespace lumo::test
