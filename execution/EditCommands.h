#pragma once
// The record editor's commands, registered with the application's command registry: the
// view's double-click on a single record opens Edit Test (cmd::EditRecord), and Override
// Test Data changes one data point of a test of the shown record. Both mark the document
// changed and rebuild the report.

#include "execution/dlgEditTest.h"

#include <functional>

namespace lumo {

class COdoApp;

class EditCommands {
  public:
    // Registers the commands with app's registry; they stay registered while this lives.
    explicit EditCommands(COdoApp& app);
    ~EditCommands();
    EditCommands(const EditCommands&) = delete;
    EditCommands& operator=(const EditCommands&) = delete;

    // Edit Test on the shown record; nothing without one or during an overlay.
    void OnEditRecord();
    // Override Test Data on the test of the current page. On the summary and plan pages,
    // which show no test of their own, the dialog asks for the test as well (the first one
    // chosen).
    void OnOverrideData();

    // Repeat Tests' run of the chosen taps, handed to each Edit Test dialog: the Run Test
    // dialog in repeat mode on the application's device.
    dlgEditTest::RepeatRun runRepeat;

  private:
    bool singleRecordShown() const;
    // The shown record changed: its assessment and page list again, the document changed,
    // every view redrawn.
    void recordChanged();

    COdoApp& app_;
};

} // namespace lumo
