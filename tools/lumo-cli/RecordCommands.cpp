// lumo-cli info, export-text and import-device-text: records from files and device text.

#include "export/ExportText.h"
#include "records/AtomicFile.h"
#include "records/CFormat.h"
#include "records/DerivedFigures.h"
#include "records/TapNames.h"
#include "records/luTest.h"
#include "tools/lumo-cli/CommandSet.h"
#include "tools/lumo-cli/Json.h"

#include <algorithm>
#include <filesystem>
#include <ostream>

namespace lumo::cli {

bool loadRecord(const std::string& path, Io& io, luTest& record) {
    const auto bytes = readWholeFile(path);
    if (!bytes) {
        io.err << "lumo-cli: cannot read " << path << "\n";
        return false;
    }
    if (!record.loadFromBytes(*bytes, path)) {
        io.err
            << "lumo-cli: " << path
            << " is not a test record (no record, device-image or legacy text file, or damaged)\n";
        return false;
    }
    return true;
}

namespace {

void arrayOf(JsonWriter& w, std::string_view name, const double* v, std::size_t n) {
    w.key(name);
    std::string raw = "[";
    for (std::size_t i = 0; i < n; ++i) {
        if (i) raw += ", ";
        raw += jsonNumber(v[i]);
    }
    raw += "]";
    w.raw(raw);
}

std::string recordJson(const luTest& r) {
    JsonWriter w;
    w.beginObject();
    w.field("filename", r.filename);
    w.field("testdatetime", r.testdatetime);
    w.field("company", r.company);
    w.field("station", r.station);
    w.field("circuit", r.circuit);
    w.field("manufacturer", r.manufacturer);
    w.field("model", r.model);
    w.field("serialnumber", r.serialnumber);
    w.field("operatorname", r.operatorname);
    w.field("comment", r.comment);
    w.field("numtests", r.numtests);
    w.field("kneetype", r.kneetype);
    w.field("kneetypestr", r.kneetypestr);
    w.field("frequency", r.frequency);
    w.field("deviceversion", r.deviceversion);
    w.field("taporder", r.taporder);
    w.field("testnote", r.testnote);
    w.field("isLegacyText", r.isLegacyText);
    w.field("isDeviceImageFile", r.isDeviceImageFile);
    w.field("hasPlan", r.hasPlan);
    if (r.hasPlan) {
        w.key("plan");
        w.beginObject();
        writePlanFields(w, r.plan);
        w.endObject();
    }
    w.field("burdenenabled", r.burdenenabled);
    w.field("insulationenabled", r.insulationenabled);
    w.field("X400fBurdenReqCur", r.X400fBurdenReqCur);
    w.field("X400fBurdenMeasCur", r.X400fBurdenMeasCur);
    w.field("X400fBurdenTestVtg", r.X400fBurdenTestVtg);
    w.field("X400fBurdenZ", r.X400fBurdenZ);
    w.field("X400fBurdenPhase", r.X400fBurdenPhase);
    w.field("X400fBurdenCosPhi", r.X400fBurdenCosPhi);
    w.field("X400fBurdenMeasVA", r.X400fBurdenMeasVA);
    w.field("X400fMeggerReqV", r.X400fMeggerReqV);
    w.field("X400fMeggerMeasV", r.X400fMeggerMeasV);
    w.field("X400fMeggerL", r.X400fMeggerL);
    w.field("X400fMeggerOhms", r.X400fMeggerOhms);
    w.key("tests");
    w.beginArray();
    for (int i = 0; i < std::clamp(r.numtests, 0, kMaxTests); ++i) {
        const TestResult& t = r.tests[static_cast<std::size_t>(i)];
        w.beginObject();
        w.field("nTapConnection", t.nTapConnection);
        w.field("tap", tapName(t.nTapConnection));
        w.field("uTestType", t.uTestType);
        arrayOf(w, "dpAmps", t.dpAmps.data(), t.dpAmps.size());
        arrayOf(w, "dpVolts", t.dpVolts.data(), t.dpVolts.size());
        double ga[kGraphPointCount], gv[kGraphPointCount], gx[kGraphPointCount];
        for (int k = 0; k < kGraphPointCount; ++k) {
            ga[k] = t.graphPoints[static_cast<std::size_t>(k)].gpAmps;
            gv[k] = t.graphPoints[static_cast<std::size_t>(k)].gpVolts;
            gx[k] = t.graphPoints[static_cast<std::size_t>(k)].gpAux;
        }
        arrayOf(w, "gpAmps", ga, kGraphPointCount);
        arrayOf(w, "gpVolts", gv, kGraphPointCount);
        arrayOf(w, "gpAux", gx, kGraphPointCount);
        w.field("fKneeVtg10", t.fKneeVtg10);
        w.field("fKneeCur10", t.fKneeCur10);
        w.field("fKneeVtg30", t.fKneeVtg30);
        w.field("fKneeCur30", t.fKneeCur30);
        w.field("fKneeVtg45", t.fKneeVtg45);
        w.field("fKneeCur45", t.fKneeCur45);
        w.field("fTestRatioCur", t.fTestRatioCur);
        w.field("fTestRatioVtg", t.fTestRatioVtg);
        w.field("fTestRatio", t.fTestRatio);
        w.field("fTestPhase", t.fTestPhase);
        w.field("fWindingRes", t.fWindingRes);
        w.field("nNamePlateNum", t.nNamePlateNum);
        w.field("fNamePlateDen", t.fNamePlateDen);
        w.field("szTestNote", t.szTestNote);
        w.field("szBurdenTable", t.szBurdenTable);
        w.field("fVoltageRange", t.fVoltageRange);
        w.field("fCurrentRange", t.fCurrentRange);
        w.field("bDoBurdenTest", t.bDoBurdenTest);
        w.field("fBurdenVA", t.fBurdenVA);
        w.field("fCosPhi", t.fCosPhi);
        w.field("fSecCurrent", t.fSecCurrent);
        w.endObject();
    }
    w.endArray();
    w.endObject();
    return w.str();
}

void writeSummary(const luTest& r, std::ostream& out) {
    const char* kind = r.isLegacyText        ? "legacy text"
                       : r.isDeviceImageFile ? "device image"
                                             : "record";
    out << "File:         " << r.filename << " (" << kind << ")\n";
    out << "Date:         " << r.testdatetime << "\n";
    out << "Company:      " << r.company << "\n";
    out << "Station:      " << r.station << "\n";
    out << "Circuit:      " << r.circuit << "\n";
    out << "Manufacturer: " << r.manufacturer << "  Model: " << r.model
        << "  S/N: " << r.serialnumber << "\n";
    out << "Operator:     " << r.operatorname << "\n";
    if (!r.comment.empty()) out << "Comment:      " << r.comment << "\n";
    out << "Knee method:  " << r.kneetypestr
        << "    Frequency: " << (r.frequency ? "50 Hz" : "60 Hz") << "\n";
    out << cformat("Tests:        %d%s\n\n", r.numtests,
                   r.hasPlan ? " (from an embedded plan)" : "");
    if (r.numtests <= 0) return;
    out << cformat("  #  %-6s %-10s %10s %10s %8s  %-12s %10s %10s %10s\n", "TAP", "NAMEPLATE",
                   "RATIO", "ERROR %", "PHASE", "POLARITY", "IEEE30 V", "IEEE45 V", "IEC V");
    for (int i = 0; i < std::clamp(r.numtests, 0, kMaxTests); ++i) {
        const TestResult& t = r.tests[static_cast<std::size_t>(i)];
        const std::string err = ratioErrorText(t, "%.3lf");
        out << cformat("%3d  %-6s %-10s %10.3f %10s %8s  %-12s %10.1f %10.1f %10.1f\n", i + 1,
                       tapName(t.nTapConnection).c_str(),
                       luTest::nameplateText(t.nNamePlateNum, t.fNamePlateDen).c_str(),
                       t.fTestRatio, err.c_str(), phaseText(t.fTestPhase, "%.2lf").c_str(),
                       polarityText(t.fTestPhase, "In Phase", "Out of Phase", "-").c_str(),
                       t.fKneeVtg30, t.fKneeVtg45, t.fKneeVtg10);
    }
}

struct RecordOptions {
    bool json = false;
    std::string file, out;
};

ExitStatus runInfo(const RecordOptions& p, Io& io) {
    luTest record;
    if (!loadRecord(p.file, io, record)) return ExitStatus::BadInput;
    if (p.json)
        io.out << recordJson(record) << "\n";
    else
        writeSummary(record, io.out);
    return ExitStatus::Done;
}

ExitStatus runExportText(const RecordOptions& p, Io& io) {
    luTest record;
    if (!loadRecord(p.file, io, record)) return ExitStatus::BadInput;
    const std::string out =
        p.out.empty() ? std::filesystem::path(p.file).replace_extension(".txt").string() : p.out;
    if (out == p.file) {
        io.err << "lumo-cli: the export would overwrite the record " << p.file << "\n";
        return ExitStatus::BadInput;
    }
    if (!ExportText(record, out)) {
        io.err << "lumo-cli: cannot write " << out << "\n";
        return ExitStatus::Failed;
    }
    io.out << out << "\n";
    return ExitStatus::Done;
}

ExitStatus runImportDeviceText(const RecordOptions& p, Io& io) {
    std::string text;
    if (!readInput(p.file, io, text)) return ExitStatus::BadInput;
    if (text.find("GRAPH") == std::string::npos && text.find("DONE") == std::string::npos) {
        io.err << "lumo-cli: " << p.file
               << " does not look like a device record (no GRAPH or DONE line)\n";
        return ExitStatus::BadInput;
    }
    luTest record;
    record.parseDeviceText(text, false);
    if (!record.save(p.out)) {
        io.err << "lumo-cli: cannot write " << p.out << "\n";
        return ExitStatus::Failed;
    }
    io.out << p.out << cformat(": %d test%s\n", record.numtests, record.numtests == 1 ? "" : "s");
    return ExitStatus::Done;
}

} // namespace

void addInfoCommand(CommandSet& commands) {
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
}

} // namespace lumo::cli
