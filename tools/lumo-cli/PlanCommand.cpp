// lumo-cli plan show: a plan file's header and its planned tests.

#include "core/AtomicFile.h"
#include "core/CFormat.h"
#include "core/TextEncoding.h"
#include "records/ByteIO.h"
#include "records/PlanJson.h"
#include "records/TapNames.h"
#include "records/luTest.h"
#include "records/luTestPlan.h"
#include "tools/lumo-cli/CommandSet.h"

#include <algorithm>
#include <ostream>
#include <span>

namespace lumo::cli {
namespace {

// Bit i of bits selects names[i], so the order of the names is fixed by the bit values. 5 is 1 +
// 4, bits 0 and 2, and gives "ratio, excitation". Higher bits are ignored: 32 alone gives "none".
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
    // An ordered_json keeps keys in the order they are added, so file and modelName are printed
    // ahead of the plan's own fields.
    nlohmann::ordered_json j;
    // The path as given: a UTF-8 name as it is, another through the record's code page.
    j["file"] = fileNameToUtf8(file);
    j["modelName"] = planModelName(plan.nPlanType);
    j.update(planFieldsJson(plan));
    out << jsonText(j);
}

void writeText(const std::string& file, const luTestPlan& plan, std::ostream& out) {
    out << "Plan file:    " << file << "\n";
    out << cformat("Device model: %s (type %d)\n", planModelName(plan.nPlanType).c_str(),
                   plan.nPlanType);
    out << "Knee marker:  " << kneeTypeName(plan.nKneeType) << "\n";
    // The plan's texts are in the record's code page; the terminal reads UTF-8.
    out << "Company:      " << codePageToUtf8(plan.company) << "\n";
    out << "Station:      " << codePageToUtf8(plan.station) << "\n";
    out << "Circuit:      " << codePageToUtf8(plan.circuit) << "\n";
    out << "Manufacturer: " << codePageToUtf8(plan.manufacturer) << "\n";
    out << "Model:        " << codePageToUtf8(plan.model) << "\n";
    out << "Comment:      " << codePageToUtf8(plan.comment) << "\n";
    out << cformat("Tests:        %d\n", plan.nTests);
    // A plan without tests ends at its count, with no table heading.
    if (plan.nTests == 0) return;
    // The widths here match those of the row format below; change both together.
    out << cformat("\n  #  %-6s %-9s %8s %7s  %-20s  %s\n", "TAP", "NAMEPLATE", "EXC V", "EXC A",
                   "NOTE", "TESTS");
    // nTests bounds the loop, not the size of rows, so rows must hold at least that many entries.
    for (int r = 0; r < plan.nTests; ++r) {
        const PlanTest& row = plan.rows[static_cast<std::size_t>(r)];
        const std::string np = cformat("%.0f/%.1f", row.nNamePlateNum, row.fNamePlateDen);
        // The line is padded while still in the code page and converted as a whole. Converted
        // first, a letter that takes two bytes in UTF-8 would count twice in the note's width and
        // shift the last column. tapName is given the stored connection plus one: 0 is looked up
        // as 1.
        out << codePageToUtf8(cformat("%3d  %-6s %-9s %8.0f %7.1f  %-20s  %s\n", r + 1,
                                      tapName(row.nTapConnection + 1).c_str(), np.c_str(),
                                      row.fVoltageRange, row.fCurrentRange, row.szTestNote.c_str(),
                                      testTypeText(row.uTestType).c_str()));
        if (row.bDoBurdenTest)
            out << cformat(
                "     burden calculation: %.2f VA, power factor %.2f, %.1f A secondary\n",
                row.fBurdenVA, row.fCosPhi, row.fSecCurrent);
    }
}

struct PlanShowOptions {
    bool json = false;
    std::string file;
};

// Nothing goes to io.out until the plan has loaded, so a refused file leaves only a message on
// io.err.
ExitStatus runPlanShow(const PlanShowOptions& o, Io& io) {
    const std::string& file = o.file;
    std::string bytes;
    if (!readInput(file, io, bytes)) return ExitStatus::BadInput;
    luTestPlan plan;
    if (!plan.loadFromBytes(bytes)) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
        // The size is tested first, so the four-byte span stays inside a shorter input. Three
        // bytes are reported as not a plan file.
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
    // The flag, the file argument and the callback refer to this object after the function has
    // returned, so it can't be a local variable.
    auto& o = plan.keep<PlanShowOptions>();
    CLI::App& show = plan.add("show", "header and planned tests of a plan file",
                              [&o](Io& io) { return runPlanShow(o, io); });
    show.add_flag("--json", o.json, "write every field of the plan as JSON");
    addFileArgument(show, "FILE", o.file, "the plan file; - reads standard input");
}

} // namespace lumo::cli
