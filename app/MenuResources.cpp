/*
 * Builds the item trees of both menu bars and looks up a command's status bar text. Small helpers
 * make the nodes, filePopup lays out the File popup that both bars share, and mainMenu and
 * recordMenu put the bars together for menuResource, which builds them once and hands out
 * references. Nothing here runs a command: an item carries just an id, and commandPrompt goes by
 * the same ids. The order of the items in the code is their order in the tree.
 */
#include "app/MenuResources.h"

#include "app/CommandIds.h"
#include "app/DocumentHost.h"

namespace lumo {
namespace {

MenuItem item(const char* text, int id) {
    return {text, id, {}};
}
// A default MenuItem has id 0 and no children, which is what isSeparator tests.
MenuItem separator() {
    return {};
}
// The children must not be empty: with id 0 and none, isPopup would say no and isSeparator yes,
// whatever the text.
MenuItem popup(const char* text, std::vector<MenuItem> children) {
    return {text, 0, std::move(children)};
}

// recordShown is true for menu 146 and false for menu 128. It adds or leaves out single items in
// place, so the rest keeps one order in both.
std::vector<MenuItem> filePopup(bool recordShown) {
    std::vector<MenuItem> items;
    items.push_back(item("Recall Test\tCtrl+O", cmd::RecallTest));
    if (!recordShown) items.push_back(item("Overlay-Test", cmd::OverlayTest));
    items.push_back(separator());
    items.push_back(item("Close Test", cmd::FileNew));
    items.push_back(item("Save Test", cmd::SaveTest));
    items.push_back(separator());
    std::vector<MenuItem> plan{item("Create Test Plan", cmd::CreatePlan),
                               item("Modify Test Plan", cmd::ModifyPlan)};
    // Four items in menu 128, two in menu 146: plans go to and from the device only from the bar
    // without a record.
    if (!recordShown) {
        plan.push_back(item("Transfer Test Plan to device", cmd::TransferPlan));
        plan.push_back(item("Retrieve Test Plan from device", cmd::RetrievePlan));
    }
    items.push_back(popup("Test Plan", plan));
    items.push_back(separator());
    items.push_back(item("Run Test", cmd::RunTest));
    items.push_back(separator());
    items.push_back(item("Retrieve Test Record From Device...\tCtrl+D", cmd::RetrieveTest));
    items.push_back(separator());
    std::vector<MenuItem> utilities{item("File Manipulation", cmd::FileManipulation)};
    // The conditions stand between the pushes so that each item lands at its place. With a record
    // the popup gets nine items, without one the five that menu 128 also has under File-Utilities.
    if (recordShown) utilities.push_back(item("Override Test Data", cmd::OverrideData));
    utilities.push_back(item("Export Test to Text File", cmd::ExportText));
    utilities.push_back(item("Export Selected…", cmd::ExportSelected));
    utilities.push_back(item("Job Report…", cmd::JobReport));
    utilities.push_back(item("Add Folder to Library…", cmd::AddFolderToLibrary));
    if (recordShown) utilities.push_back(item("Export Test to Excel", cmd::ExportExcel));
    if (recordShown) utilities.push_back(item("CT Rating...", cmd::CtRating));
    if (recordShown) utilities.push_back(item("CT History", cmd::CtHistory));
    items.push_back(popup("File Utilities", utilities));
    items.push_back(separator());
    items.push_back(item("Return Device to Panel Control", cmd::ReturnToPanel));
    items.push_back(separator());
    items.push_back(item("Application Setup...", cmd::AppSetup));
    items.push_back(separator());
    items.push_back(item("&Print...\tCtrl+P", cmd::Print));
    items.push_back(item("Print Pre&view", cmd::PrintPreview));
    items.push_back(item("P&rint Setup...", cmd::PrintSetup));
    items.push_back(separator());
    // A marker, not a command: with an id of -1 it is neither a separator (id 0) nor a popup (no
    // children).
    items.push_back(item("Recent File", kRecentFilePlace));
    items.push_back(separator());
    items.push_back(item("E&xit", cmd::Exit));
    return items;
}

// Several commands stand here as well as inside the File popup, under the same id, so an id can
// belong to more than one item.
std::vector<MenuItem> mainMenu() {
    return {popup("&File", filePopup(false)),
            item("Recall-Test", cmd::RecallTest),
            item("Overlay-Test", cmd::OverlayTest),
            item("Run-Test", cmd::RunTest),
            item("Retrieve-Test", cmd::RetrieveTest),
            popup("Test-Plan", {item("Create Test Plan", cmd::CreatePlan),
                                item("Modify Test Plan", cmd::ModifyPlan)}),
            popup("File-Utilities", {item("File Manipulation", cmd::FileManipulation),
                                     item("Export Test to Text File", cmd::ExportText),
                                     item("Export Selected…", cmd::ExportSelected),
                                     item("Job Report…", cmd::JobReport),
                                     item("Add Folder to Library…", cmd::AddFolderToLibrary)}),
            item("Application", cmd::AppSetup),
            popup("&Help", {item("&About ...", cmd::About)})};
}

// Close shares its id with Close Test in the File popup, but Print on the bar is PrintDirect while
// the popup's is Print.
std::vector<MenuItem> recordMenu() {
    return {
        popup("&File", filePopup(true)),
        item("Close", cmd::FileNew),
        popup("Save", {item("Overwrite", cmd::SaveTest), item("Save As", cmd::SaveAs)}),
        item("Print", cmd::PrintDirect),
        popup("&View", {item("Zoom In\tCtrl++", cmd::ZoomIn),
                        item("Zoom Out\tCtrl+-", cmd::ZoomOut), separator(),
                        item("Fit Page\tCtrl+0", cmd::FitPage), item("Fit Width", cmd::FitWidth)}),
        popup("&Help", {item("&About ...", cmd::About)}),
        item("Export", cmd::Export)};
}

} // namespace

// Both trees are built at the first call, whichever menu it asks for, and live until the program
// ends, so the reference stays valid.
const std::vector<MenuItem>& menuResource(int menuId) {
    static const std::vector<MenuItem> menu128 = mainMenu();
    static const std::vector<MenuItem> menu146 = recordMenu();
    return menuId == kMenuRecord ? menu146 : menu128;
}

std::string commandPrompt(int id) {
    switch (id) {
    case cmd::RetrieveTest:
        return "Display the Test Directory";
    case cmd::ReturnToPanel:
        return "Returns device to control panel.";
    case cmd::RecallTest:
        return "Load a test from disk.";
    case cmd::AppSetup:
        return "Display Application settings";
    case cmd::ExportExcel:
        return "Exports the test to an ASCII file";
    case cmd::CreatePlan:
        return "Create a new test plan";
    case cmd::ModifyPlan:
        return "Modify an existing test plan";
    case cmd::FileNew:
        return "Close the test shown";
    case cmd::FileSave:
        return "Save the test shown";
    case cmd::Print:
    case cmd::PrintDirect:
        return "Print the report";
    case cmd::PrintPreview:
        return "Show the report pages as they will print";
    case cmd::PrintSetup:
        return "Choose the printer and its options";
    case cmd::CtRating:
        return "Edit the rating of the test's CT, which gives the report its assessment page";
    case cmd::CtHistory:
        return "Compare the test's CT with its earlier records in the record library";
    case cmd::AddFolderToLibrary:
        return "Add the records of a folder and its folders to the record library";
    case cmd::About:
        return "Show the program version and the connected device";
    case cmd::ZoomIn:
        return "Show the page larger (Ctrl and the mouse wheel zoom too)";
    case cmd::ZoomOut:
        return "Show the page smaller";
    case cmd::FitPage:
        return "Fit the whole page in the window";
    case cmd::FitWidth:
        return "Fit the page's width in the window";
    case cmd::Exit:
        return "Quit the application";
    }
    // The recent file ids run on from RecentFile1 and share one text, so a range stands in for
    // sixteen cases: RecentFile1 + 15 passes, RecentFile1 + 16 does not. An id without a case,
    // such as RunTest, ends with the empty text.
    if (id >= cmd::RecentFile1 && id < cmd::RecentFile1 + 16) return "Open this test";
    return {};
}

} // namespace lumo
