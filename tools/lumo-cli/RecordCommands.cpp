// lumo-cli info, export-text and import-device-text: records from files and device text.

#include "core/AtomicFile.h"
#include "core/CFormat.h"
#include "core/TextEncoding.h"
#include "export/ExportText.h"
#include "records/DerivedFigures.h"
#include "records/ExcitationAnalysis.h"
#include "records/PlanJson.h"
#include "records/StandardKnees.h"
#include "records/TapNames.h"
#include "records/luTest.h"
#include "tools/lumo-cli/CommandSet.h"
#include "tools/lumo-cli/LibraryUpdate.h"
#include "tools/lumo-cli/StandardKneesJson.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <ostream>

namespace lumo::cli {

// Turns record files and device text into a summary, JSON, a text export or a new record file.
// Each add function keeps an options object in the command set and binds a lambda to it, so
// parsing fills the object before the run function reads it. The run functions load and check
// their input first; input they refuse ends as BadInput, a failed write as Failed. loadRecord and
// reportWriteFailure stand outside the unnamed namespace so that other command files can call
// them. loadRecord writes its own message on failure, so callers only pass the status on.
bool loadRecord(const std::string& path, Io& io, luTest& record) {
    std::string why;
    const auto bytes = readWholeFile(path, kMaxReadBytes, why);
    if (!bytes) {
        io.err << "lumo-cli: cannot read " << path << ": " << why << "\n";
        return false;
    }
    // Parsing works on the bytes already in memory, so an unreadable file and a file of the wrong
    // kind get different messages.
    if (!record.loadFromBytes(*bytes, path, io.recordSettings)) {
        io.err
            << "lumo-cli: " << path
            << " is not a test record (no record, device-image or legacy text file, or damaged)\n";
        return false;
    }
    return true;
}

// error is the errno of the failed write, or 0 when no system reason is known; the message then
// ends after the path. It is passed by value, so the output written here cannot change it.
void reportWriteFailure(Io& io, const std::string& path, int error) {
    io.err << "lumo-cli: cannot write " << path;
    if (error != 0) io.err << ": " << systemErrorText(error);
    io.err << "\n";
}

namespace {

// Copies the values in their order. The array is made explicitly, so an empty range gives [] and
// not null.
template <typename Values> nlohmann::ordered_json arrayOf(const Values& values) {
    nlohmann::ordered_json a = nlohmann::ordered_json::array();
    for (const double v : values)
        a.push_back(v);
    return a;
}

// Builds the text of info --json. ordered_json keeps the keys in the order they are first
// assigned, so moving a line here changes the output. The record's texts are code-page bytes while
// JSON is UTF-8, so a new text field needs codePageToUtf8 as well.
std::string recordJson(const luTest& r) {
    nlohmann::ordered_json j;
    j["filename"] = fileNameToUtf8(r.filename);
    j["testdatetime"] = codePageToUtf8(r.testdatetime);
    j["company"] = codePageToUtf8(r.company);
    j["station"] = codePageToUtf8(r.station);
    j["circuit"] = codePageToUtf8(r.circuit);
    j["manufacturer"] = codePageToUtf8(r.manufacturer);
    j["model"] = codePageToUtf8(r.model);
    j["serialnumber"] = codePageToUtf8(r.serialnumber);
    j["operatorname"] = codePageToUtf8(r.operatorname);
    j["comment"] = codePageToUtf8(r.comment);
    // Written as the record holds it, not clamped like the loop over the tests: a numtests of -1
    // shows as -1 beside an empty "tests" array.
    j["numtests"] = r.numtests;
    j["kneetype"] = r.kneetype;
    j["kneetypestr"] = codePageToUtf8(r.kneetypestr);
    j["frequency"] = r.frequency;
    j["deviceversion"] = r.deviceversion;
    j["taporder"] = codePageToUtf8(r.taporder);
    j["testnote"] = codePageToUtf8(r.testnote);
    j["isLegacyText"] = r.isLegacyText;
    j["isDeviceImageFile"] = r.isDeviceImageFile;
    j["hasPlan"] = r.hasPlan;
    // The "plan" key is absent, not null, when the record has no plan; "hasPlan" tells a reader
    // which case it is.
    if (r.hasPlan) j["plan"] = planFieldsJson(r.plan);
    j["burdenenabled"] = r.burdenenabled;
    j["insulationenabled"] = r.insulationenabled;
    j["X400fBurdenReqCur"] = r.X400fBurdenReqCur;
    j["X400fBurdenMeasCur"] = r.X400fBurdenMeasCur;
    j["X400fBurdenTestVtg"] = r.X400fBurdenTestVtg;
    j["X400fBurdenZ"] = r.X400fBurdenZ;
    j["X400fBurdenPhase"] = r.X400fBurdenPhase;
    j["X400fBurdenCosPhi"] = r.X400fBurdenCosPhi;
    j["X400fBurdenMeasVA"] = r.X400fBurdenMeasVA;
    j["X400fMeggerReqV"] = r.X400fMeggerReqV;
    j["X400fMeggerMeasV"] = r.X400fMeggerMeasV;
    j["X400fMeggerL"] = r.X400fMeggerL;
    j["X400fMeggerOhms"] = r.X400fMeggerOhms;
    nlohmann::ordered_json tests = nlohmann::ordered_json::array();
    // The count is held to 0..kMaxTests before it is used as an index: a negative one gives no
    // rows, and kMaxTests + 3 gives kMaxTests rows.
    for (int i = 0; i < std::clamp(r.numtests, 0, kMaxTests); ++i) {
        const TestResult& t = r.tests[static_cast<std::size_t>(i)];
        nlohmann::ordered_json o;
        o["nTapConnection"] = t.nTapConnection;
        o["tap"] = tapName(t.nTapConnection);
        o["uTestType"] = t.uTestType;
        o["dpAmps"] = arrayOf(t.dpAmps);
        o["dpVolts"] = arrayOf(t.dpVolts);
        // The graph points are structs of three numbers. They are split into three parallel
        // arrays, so index k means the same point in gpAmps, gpVolts and gpAux. All
        // kGraphPointCount points are written.
        std::array<double, kGraphPointCount> ga{}, gv{}, gx{};
        for (std::size_t k = 0; k < ga.size(); ++k) {
            ga[k] = t.graphPoints[k].gpAmps;
            gv[k] = t.graphPoints[k].gpVolts;
            gx[k] = t.graphPoints[k].gpAux;
        }
        o["gpAmps"] = arrayOf(ga);
        o["gpVolts"] = arrayOf(gv);
        o["gpAux"] = arrayOf(gx);
        o["fKneeVtg10"] = t.fKneeVtg10;
        o["fKneeCur10"] = t.fKneeCur10;
        o["fKneeVtg30"] = t.fKneeVtg30;
        o["fKneeCur30"] = t.fKneeCur30;
        o["fKneeVtg45"] = t.fKneeVtg45;
        o["fKneeCur45"] = t.fKneeCur45;
        // Worked out from the test on each call, unlike the neighbouring fields, which are copied
        // from the record.
        o["standard"] = standardKneesJson(standardKnees(t));
        o["fTestRatioCur"] = t.fTestRatioCur;
        o["fTestRatioVtg"] = t.fTestRatioVtg;
        o["fTestRatio"] = t.fTestRatio;
        o["fTestPhase"] = t.fTestPhase;
        o["fWindingRes"] = t.fWindingRes;
        o["nNamePlateNum"] = t.nNamePlateNum;
        o["fNamePlateDen"] = t.fNamePlateDen;
        o["szTestNote"] = codePageToUtf8(t.szTestNote);
        o["szBurdenTable"] = codePageToUtf8(t.szBurdenTable);
        o["fVoltageRange"] = t.fVoltageRange;
        o["fCurrentRange"] = t.fCurrentRange;
        o["bDoBurdenTest"] = t.bDoBurdenTest;
        o["fBurdenVA"] = t.fBurdenVA;
        o["fCosPhi"] = t.fCosPhi;
        o["fSecCurrent"] = t.fSecCurrent;
        // Moved because a row holds several whole arrays; o is not used again and the next pass
        // starts with a fresh one.
        tests.push_back(std::move(o));
    }
    j["tests"] = std::move(tests);
    // Every text went through the text rule (codePageToUtf8, fileNameToUtf8).
    return jsonText(j);
}

void writeSummary(const luTest& r, std::ostream& out) {
    const char* kind = r.isLegacyText        ? "legacy text"
                       : r.isDeviceImageFile ? "device image"
                                             : "record";
    // The record's texts are in its code page; the terminal reads UTF-8.
    const auto text = [](const std::string& bytes) { return codePageToUtf8(bytes); };
    out << "File:         " << fileNameToUtf8(r.filename) << " (" << kind << ")\n";
    out << "Date:         " << text(r.testdatetime) << "\n";
    out << "Company:      " << text(r.company) << "\n";
    out << "Station:      " << text(r.station) << "\n";
    out << "Circuit:      " << text(r.circuit) << "\n";
    out << "Manufacturer: " << text(r.manufacturer) << "  Model: " << text(r.model)
        << "  S/N: " << text(r.serialnumber) << "\n";
    out << "Operator:     " << text(r.operatorname) << "\n";
    if (!r.comment.empty()) out << "Comment:      " << text(r.comment) << "\n";
    out << "Knee method:  " << text(r.kneetypestr)
        << "    Frequency: " << (r.frequency ? "50 Hz" : "60 Hz") << "\n";
    out << cformat("Tests:        %d%s\n\n", r.numtests,
                   r.hasPlan ? " (from an embedded plan)" : "");
    if (r.numtests <= 0) return;
    out << cformat("  #  %-6s %-10s %10s %10s %8s  %-12s %10s %10s %10s\n", "TAP", "NAMEPLATE",
                   "RATIO", "ERROR %", "PHASE", "POLARITY", "IEEE30 V", "IEEE45 V", "IEC V");
    for (int i = 0; i < std::clamp(r.numtests, 0, kMaxTests); ++i) {
        const TestResult& t = r.tests[static_cast<std::size_t>(i)];
        const std::string err = ratioErrorText(t, "%.3lf");
        const auto knee = [](double volts, double amps) {
            return kneeFound(volts, amps) ? cformat("%.1f", volts) : std::string("none");
        };
        out << cformat("%3d  %-6s %-10s %10.3f %10s %8s  %-12s %10s %10s %10s\n", i + 1,
                       tapName(t.nTapConnection).c_str(),
                       luTest::nameplateText(t.nNamePlateNum, t.fNamePlateDen).c_str(),
                       t.fTestRatio, err.c_str(), phaseText(t.fTestPhase, "%.2lf").c_str(),
                       polarityText(t.fTestPhase, "In Phase", "Out of Phase", "-").c_str(),
                       knee(t.fKneeVtg30, t.fKneeCur30).c_str(),
                       knee(t.fKneeVtg45, t.fKneeCur45).c_str(),
                       knee(t.fKneeVtg10, t.fKneeCur10).c_str());
    }
}

struct RecordOptions {
    bool json = false;
    std::string file, out;
    std::string library; // import-device-text: the library the record goes to
};

ExitStatus runInfo(const RecordOptions& p, Io& io) {
    luTest record;
    if (!loadRecord(p.file, io, record)) return ExitStatus::BadInput;
    if (p.json)
        io.out << recordJson(record);
    else
        writeSummary(record, io.out);
    return ExitStatus::Done;
}

ExitStatus runExportText(const RecordOptions& p, Io& io) {
    luTest record;
    if (!loadRecord(p.file, io, record)) return ExitStatus::BadInput;
    // Only the last extension is replaced: "ct.1.test" becomes "ct.1.txt". A FILE already ending
    // in .txt yields its own name, so refuseOwnInput has to be given this derived name and not
    // p.out.
    const std::string out =
        p.out.empty() ? std::filesystem::path(p.file).replace_extension(".txt").string() : p.out;
    if (refuseOwnInput(io, p.file, out)) return ExitStatus::BadInput;
    // Cleared so that a failure which sets no errno is reported without a reason, not with one
    // left over from reading the record.
    errno = 0;
    if (!ExportText(record, out)) {
        reportWriteFailure(io, out, errno);
        return ExitStatus::Failed;
    }
    io.out << out << "\n";
    return ExitStatus::Done;
}

ExitStatus runImportDeviceText(const RecordOptions& p, Io& io) {
    std::string text;
    if (!readInput(p.file, io, text)) return ExitStatus::BadInput;
    // The check of a record retrieved from the device: noise, a bare "DONE" or a cut block
    // would be saved as an empty record over a good one.
    if (!luTest::holdsDeviceBlock(text)) {
        io.err << "lumo-cli: " << inputName(p.file)
               << " holds no test record (no whole device block before its GRAPH line)\n";
        return ExitStatus::BadInput;
    }
    if (refuseOwnInput(io, p.file, p.out)) return ExitStatus::BadInput;
    luTest record;
    record.parseDeviceText(text, false, io.recordSettings);
    errno = 0;
    if (!record.save(p.out)) {
        reportWriteFailure(io, p.out, errno);
        return ExitStatus::Failed;
    }
    io.out << p.out << cformat(": %d test%s\n", record.numtests, record.numtests == 1 ? "" : "s");
    updateLibrary(p.library, p.out, "import-device-text", io);
    return ExitStatus::Done;
}

} // namespace

void addInfoCommand(CommandSet& commands) {
    // The option bindings and the lambda hold references to this object after the function has
    // returned, so it must be kept by the command set; a local variable would dangle.
    auto& o = commands.keep<RecordOptions>();
    CLI::App& info = commands.add("info", "summary (or every field) of a test record",
                                  [&o](Io& io) { return runInfo(o, io); });
    info.add_flag("--json", o.json, "write every field of the record as JSON");
    addFileArgument(info, "FILE", o.file, "the record file (.tst-lumo, .test)");
}

void addExportTextCommand(CommandSet& commands) {
    auto& o = commands.keep<RecordOptions>();
    CLI::App& command = commands.add("export-text", "text export of a test record",
                                     [&o](Io& io) { return runExportText(o, io); });
    addFileArgument(command, "FILE", o.file, "the record file");
    // Not required: an empty out is the sign for runExportText to derive the name from FILE.
    addOutput(command, o.out, "the text file (default: FILE with the extension .txt)");
}

void addImportDeviceTextCommand(CommandSet& commands) {
    auto& o = commands.keep<RecordOptions>();
    CLI::App& command =
        commands.add("import-device-text", "save a device's record text as a record file",
                     [&o](Io& io) { return runImportDeviceText(o, io); });
    addFileArgument(command, "TEXT", o.file,
                    "the record text as the device sends it; - reads standard input");
    addOutput(command, o.out, "the record file to write")->required();
    addLibraryOption(command, o.library);
}

} // namespace lumo::cli
