// lumo-cli export-xml and export: the page images, the XML report data and the automatic
// export (XML, PDF, workbook) of a record file, without a window.

#include "export/AutoExport.h"
#include "export/XmlReport.h"
#include "records/UserInterface.h"
#include "records/luTest.h"
#include "report/GuiApplication.h"
#include "report/PageImages.h"
#include "tools/lumo-cli/Cli.h"

#include <filesystem>
#include <ostream>
#include <unistd.h>

namespace lumo::cli {
namespace {

// The report generator, template and images sit beside this program, as installed.
std::string programFolder() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
}

// Prints what the application would show in a message box, and counts it.
class CountingConsole : public UserInterface {
  public:
    explicit CountingConsole(std::ostream& err) : err_(err) {}
    void ShowCaptioned(const std::string& caption, const std::string& text) override {
        err_ << caption << ": " << text << "\n";
        ++messages;
    }
    Answer AskYesNo(const std::string&, const std::string&) override { return Answer::No; }
    Answer AskYesNoCancel(const std::string&, const std::string&) override {
        return Answer::Cancel;
    }
    std::optional<std::string> BrowseForFolder(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::string MainCaption() override { return "LUMO"; }
    void SetMainCaption(const std::string&) override {}
    void PumpMessages(int) override {}
    void RunWithWaitDialog(const std::string&, const std::string& text,
                           const std::function<void()>& work) override {
        err_ << text << "\n";
        work();
    }
    int messages = 0;

  private:
    std::ostream& err_;
};

} // namespace

WorkbookReportWriter& workbookReportWriter() {
    static WorkbookReportWriter writer;
    return writer;
}

int runExportXml(const Args& args, Io& io) {
    std::string file, out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if ((args[i] == "-o" || args[i] == "--output") && i + 1 < args.size())
            out = args[++i];
        else if (file.empty() && (args[i].empty() || args[i][0] != '-'))
            file = args[i];
        else {
            io.err << "usage: lumo-cli export-xml FILE [-o OUT]\n";
            return kExitUsage;
        }
    }
    if (file.empty()) {
        io.err << "usage: lumo-cli export-xml FILE [-o OUT]\n";
        return kExitUsage;
    }
    luTest record;
    if (!loadRecord(file, io, record)) return kExitBadInput;
    ensureGuiApplication();
    if (!ExportPageImages(record, 0)) {
        io.err << "lumo-cli: Unable to export images\n";
        return kExitFailed;
    }
    if (out.empty()) out = BuildExportPath(record.filePath, ".xml", "Xml");
    if (!WriteXmlReport(record, out, XmlReportOptions{programFolder(), 0})) {
        io.err << "lumo-cli: cannot write " << out << "\n";
        return kExitFailed;
    }
    io.out << record.imagefile << "\n";
    for (int i = 0; i < record.numtests; ++i)
        io.out << record.tests[static_cast<std::size_t>(i)].szTestImageFile << "\n";
    io.out << out << "\n";
    return kExitOk;
}

int runExport(const Args& args, Io& io) {
    const char* usage = "usage: lumo-cli export FILE [--xml] [--pdf] [--xlsx] [--force]\n";
    std::string file;
    AutoExportSettings settings;
    bool force = false;
    for (const std::string& a : args) {
        if (a == "--xml")
            settings.autoExportXml = 1;
        else if (a == "--pdf")
            settings.autoExportPdf = 1;
        else if (a == "--xlsx")
            settings.autoExportExcel = 1;
        else if (a == "--force")
            force = true;
        else if (file.empty() && !a.empty() && a[0] != '-')
            file = a;
        else {
            io.err << usage;
            return kExitUsage;
        }
    }
    if (file.empty()) {
        io.err << usage;
        return kExitUsage;
    }
    if (settings.autoExportExcel && !workbookReportWriter()) {
        io.err << "lumo-cli: this build has no workbook export\n";
        return kExitUsage;
    }
    luTest record;
    if (!loadRecord(file, io, record)) return kExitBadInput;
    ensureGuiApplication();
    settings.installDir = programFolder();
    settings.writeWorkbookReport = workbookReportWriter();
    // Messages of the export (the UI seam) go to standard error with their captions; any of
    // them means a part of the export failed.
    CountingConsole console(io.err);
    UserInterface* previous = setUserInterface(&console);
    AutoExport(record, force, settings);
    setUserInterface(previous);
    for (const auto& [path, wanted] :
         {std::pair{BuildExportPath(record.filePath, ".xml", "Xml"),
                    settings.autoExportXml || settings.autoExportPdf},
          std::pair{BuildExportPath(record.filePath, ".pdf", "pdf"), settings.autoExportPdf != 0},
          std::pair{BuildExportPath(record.filePath, ".xlsx", "Excel"),
                    settings.autoExportExcel != 0}}) {
        if (!wanted) continue;
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) io.out << path << "\n";
    }
    return console.messages == 0 ? kExitOk : kExitFailed;
}

} // namespace lumo::cli
