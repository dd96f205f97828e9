// lumo-cli plan show: a plan file's header and its planned tests.

#include "records/AtomicFile.h"
#include "records/ByteIO.h"
#include "records/CFormat.h"
#include "records/TapNames.h"
#include "records/luTest.h"
#include "records/luTestPlan.h"
#include "tools/lumo-cli/CommandSet.h"
#include "tools/lumo-cli/Json.h"

#include <algorithm>
#include <ostream>
#include <span>

namespace lumo::cli {
namespace {

const char* modelName(int type) {
    switch (type) {
    case kModelM400:
        return "M400";
    case kModelM400Q5:
        return "M400 Q5";
    case kModelM400X:
        return "M400X";
    default:
        return "unknown";
    }
}

std::string testTypeText(int bits) {
    static const char* names[] = {"ratio", "winding resistance", "excitation", "burden",
                                  "insulation"};
    std::string out;
    for (int i = 0; i < 5; ++i) {
        if (!(bits & (1 << i))) continue;
        if (!out.empty()) out += ", ";
        out += names[i];
    }
    return out.empty() ? "none" : out;
}

void writeJson(const std::string& file, const luTestPlan& plan, std::ostream& out) {
    JsonWriter w;
    w.beginObject();
    w.field("file", file);
    w.field("modelName", modelName(plan.nPlanType));
    writePlanFields(w, plan);
    w.endObject();
    out << w.str() << "\n";
}

void writeText(const std::string& file, const luTestPlan& plan, std::ostream& out) {
    out << "Plan file:    " << file << "\n";
    out << cformat("Device model: %s (type %d)\n", modelName(plan.nPlanType), plan.nPlanType);
    out << "Knee marker:  " << kneeTypeName(plan.nKneeType) << "\n";
    out << "Company:      " << plan.company << "\n";
    out << "Station:      " << plan.station << "\n";
    out << "Circuit:      " << plan.circuit << "\n";
    out << "Manufacturer: " << plan.manufacturer << "\n";
    out << "Model:        " << plan.model << "\n";
    out << "Comment:      " << plan.comment << "\n";
    out << cformat("Tests:        %d\n", plan.nTests);
    if (plan.nTests == 0) return;
    out << cformat("\n  #  %-6s %-9s %8s %7s  %-20s  %s\n", "TAP", "NAMEPLATE", "EXC V", "EXC A",
                   "NOTE", "TESTS");
    for (int r = 0; r < plan.nTests; ++r) {
        const PlanTest& row = plan.rows[static_cast<std::size_t>(r)];
        const std::string np = cformat("%.0f/%.1f", row.nNamePlateNum, row.fNamePlateDen);
        out << cformat("%3d  %-6s %-9s %8.0f %7.1f  %-20s  %s\n", r + 1,
                       tapName(row.nTapConnection + 1).c_str(), np.c_str(), row.fVoltageRange,
                       row.fCurrentRange, row.szTestNote.c_str(),
                       testTypeText(row.uTestType).c_str());
        if (row.bDoBurdenTest)
            out << cformat(
                "     burden calculation: %.2f VA, power factor %.2f, %.1f A secondary\n",
                row.fBurdenVA, row.fCosPhi, row.fSecCurrent);
    }
}

} // namespace

void writePlanFields(JsonWriter& w, const luTestPlan& plan) {
    w.field("nPlanType", plan.nPlanType);
    w.field("nKneeType", plan.nKneeType);
    w.field("nTests", plan.nTests);
    w.field("company", plan.company);
    w.field("station", plan.station);
    w.field("circuit", plan.circuit);
    w.field("manufacturer", plan.manufacturer);
    w.field("model", plan.model);
    w.field("comment", plan.comment);
    w.field("nPlanByte122", plan.nPlanByte122);
    w.field("nPlanByte123", plan.nPlanByte123);
    w.key("rows");
    w.beginArray();
    for (int r = 0; r < std::clamp(plan.nTests, 0, kMaxPlanTests); ++r) {
        const PlanTest& row = plan.rows[static_cast<std::size_t>(r)];
        w.beginObject();
        w.field("nNamePlateNum", row.nNamePlateNum);
        w.field("fNamePlateDen", row.fNamePlateDen);
        w.field("nTapConnection", row.nTapConnection);
        w.field("tap", tapName(row.nTapConnection + 1));
        w.field("uTestType", row.uTestType);
        w.field("fVoltageRange", row.fVoltageRange);
        w.field("fCurrentRange", row.fCurrentRange);
        w.field("szTestNote", row.szTestNote);
        w.field("bDoBurdenTest", row.bDoBurdenTest);
        w.field("fBurdenVA", row.fBurdenVA);
        w.field("fCosPhi", row.fCosPhi);
        w.field("fSecCurrent", row.fSecCurrent);
        w.endObject();
    }
    w.endArray();
}

namespace {

struct PlanShowOptions {
    bool json = false;
    std::string file;
};

ExitStatus runPlanShow(const PlanShowOptions& o, Io& io) {
    const std::string& file = o.file;
    std::string bytes;
    if (!readInput(file, io, bytes)) return ExitStatus::BadInput;
    luTestPlan plan;
    if (!plan.loadFromBytes(bytes)) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
        if (bytes.size() >= 4 && readU32(std::span(p, 4), 0) == kPlanFileMagic)
            io.err << "lumo-cli: " << file
                   << ": the plan file is damaged (it ends before its plan)\n";
        else
            io.err << "lumo-cli: " << file << " is not a plan file\n";
        return ExitStatus::BadInput;
    }
    if (o.json)
        writeJson(file, plan, io.out);
    else
        writeText(file, plan, io.out);
    return ExitStatus::Done;
}

} // namespace

void addPlanShowCommand(CommandSet& commands) {
    CommandSet plan = commands.group("plan", "test plan files");
    auto& o = plan.keep<PlanShowOptions>();
    CLI::App& show = plan.add("show", "header and planned tests of a plan file",
                              [&o](Io& io) { return runPlanShow(o, io); });
    show.add_flag("--json", o.json, "write every field of the plan as JSON");
    addFileArgument(show, "FILE", o.file, "the plan file; - reads standard input");
}

} // namespace lumo::cli
