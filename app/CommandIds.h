#pragma once
// Command identifiers of the menus and accelerators, and the controls other code finds by
// their resource number.

namespace lumo::cmd {

inline constexpr int RetrieveTest = 32772;  // Retrieve Test Record From Device...
inline constexpr int ReturnToPanel = 32773; // Return Device to Panel Control
inline constexpr int RecallTest = 32774;    // Recall Test
inline constexpr int AppSetup = 32775;      // Application Setup...
inline constexpr int ExportExcel = 32779;   // Export Test to Excel
inline constexpr int CreatePlan = 32783;
inline constexpr int ModifyPlan = 32784;
inline constexpr int TransferPlan = 32785;
inline constexpr int RetrievePlan = 32786;
inline constexpr int RunTest = 32787;
inline constexpr int FileManipulation = 32788;
inline constexpr int SaveTest = 32790; // Save Test, Overwrite
inline constexpr int SaveAs = 32792;
inline constexpr int OverrideData = 32793; // Override Test Data
inline constexpr int ExportText = 32794;   // Export Test to Text File
inline constexpr int OverlayTest = 32795;
inline constexpr int Export = 32799;             // the automatic export, forced
inline constexpr int CtRating = 32801;           // CT Rating... (File Utilities of a shown record)
inline constexpr int ExportSelected = 32802;     // Export Selected… (File Utilities)
inline constexpr int JobReport = 32803;          // Job Report… (File Utilities)
inline constexpr int CtHistory = 32804;          // CT History (File Utilities of a shown record)
inline constexpr int AddFolderToLibrary = 32805; // Add Folder to Library… (File Utilities)
// The View menu of a shown record: the page's size in the window.
inline constexpr int ZoomIn = 32810;
inline constexpr int ZoomOut = 32811;
inline constexpr int FitPage = 32812; // also Ctrl+0: the default, the page fills the window
inline constexpr int FitWidth = 32813;
inline constexpr int FileNew = 57600;  // Close Test, Close
inline constexpr int FileSave = 57603; // Ctrl+S
inline constexpr int PrintSetup = 57606;
inline constexpr int Print = 57607;
inline constexpr int PrintDirect = 57608;
inline constexpr int PrintPreview = 57609;
inline constexpr int RecentFile1 = 57616; // 57616 + n for the n-th recent file
inline constexpr int About = 57664;
inline constexpr int Exit = 57665;

// No menu item: the view's double-click on a single record opens the record editor.
inline constexpr int EditRecord = 32800;

} // namespace lumo::cmd
