// The test runner of dialogs: every window test leans on it, so what it promises is checked
// here: an answer per dialog class, a dialog only shown keeps its own result, and a dialog
// nobody answers fails the test and is cancelled instead of waiting for a user.
#include "tests/support/ScriptedDialogs.h"
#include "tests/app/AppTestSupport.h"

#include <QDialog>
#include <QPrinter>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace lumo::test {
namespace {

class NoteDialog : public QDialog {};
class OtherDialog : public QDialog {};

TEST(ScriptedDialogs, AnswersEachDialogByItsClass) {
    ensureWidgetApplication();
    ScriptedDialogs dialogs;
    dialogs.answer<NoteDialog>([](NoteDialog&) { return true; });
    dialogs.cancel<OtherDialog>();
    NoteDialog note;
    note.setWindowTitle("Note");
    OtherDialog other;
    EXPECT_TRUE(dialogs.run(note));
    EXPECT_FALSE(dialogs.run(other));
    EXPECT_EQ(dialogs.runs<NoteDialog>(), 1);
    EXPECT_EQ(dialogs.runs<OtherDialog>(), 1);
    EXPECT_EQ(dialogs.shown, (std::vector<std::string>{"Note", ""}));

    // A later answer replaces the earlier one, even from inside the answer running.
    int inner = 0;
    dialogs.answer<NoteDialog>([&](NoteDialog&) {
        dialogs.answer<NoteDialog>([&](NoteDialog&) { return ++inner, false; });
        return true;
    });
    EXPECT_TRUE(dialogs.run(note));
    EXPECT_FALSE(dialogs.run(note));
    EXPECT_EQ(inner, 1);
}

TEST(ScriptedDialogs, ADialogOnlyShownKeepsItsOwnResult) {
    ensureWidgetApplication();
    ScriptedDialogs dialogs;
    bool press = true;
    dialogs.answer<NoteDialog>([&](NoteDialog& d) {
        if (press) d.accept(); // OK pressed inside the dialog
    });
    NoteDialog note;
    EXPECT_TRUE(dialogs.run(note));
    press = false;
    note.setResult(QDialog::Rejected);
    EXPECT_FALSE(dialogs.run(note));
}

TEST(ScriptedDialogs, ADialogNobodyAnswersFailsTheTestAndIsCancelled) {
    ensureWidgetApplication();
    ScriptedDialogs dialogs;
    dialogs.answer<NoteDialog>([](NoteDialog&) { return true; });
    OtherDialog other;
    other.setWindowTitle("Surprise");
    bool accepted = true;
    EXPECT_NONFATAL_FAILURE(accepted = dialogs.run(other), "no answer for the dialog \"Surprise\"");
    EXPECT_FALSE(accepted);
    QPrinter printer;
    EXPECT_NONFATAL_FAILURE(accepted = dialogs.pageSetup(printer, nullptr), "page set-up");
    EXPECT_FALSE(accepted);
}

} // namespace
} // namespace lumo::test
