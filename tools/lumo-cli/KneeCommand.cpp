// lumo-cli knee: the knee points and graph grid of a measured excitation curve, computed by
// the record's own analysis on a test that holds the points, and the knee points by the
// standards' definitions beside them.

#include "core/CFormat.h"
#include "records/ExcitationAnalysis.h"
#include "records/StandardKnees.h"
#include "records/luTest.h"
#include "tools/lumo-cli/CommandSet.h"
#include "tools/lumo-cli/StandardKneesJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ostream>
#include <string_view>

namespace lumo::cli {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The whole trimmed field has to be the number: "1.5A" fails because ptr stops before end.
// from_chars also accepts "inf" and "nan", which isfinite then refuses, and it takes no leading
// plus sign.
bool parseNumber(std::string_view field, double& value) {
    field = trim(field);
    if (field.empty()) return false;
    const char* end = field.data() + field.size();
    const auto [ptr, ec] = std::from_chars(field.data(), end, value);
    return ec == std::errc{} && ptr == end && std::isfinite(value);
}

// Parallel lists: amps[i] and volts[i] are one measured point, so both must grow together.
struct Curve {
    std::vector<double> amps, volts;
};

// One point a line, "amps,volts", ascending in current, at most 64; blank lines and lines
// starting with # are skipped. False with a message naming the line on the first bad one.
bool parseCurve(const std::string& name, const std::string& text, Curve& curve, std::ostream& err) {
    std::size_t start = 0;
    int lineNo = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line = trim(std::string_view(text).substr(start, end - start));
        // On a last line without a newline end is text.size(), so start moves past the size and
        // the loop ends.
        start = end + 1;
        // Counted before blank and comment lines are skipped, so the number in a message is the
        // line's place in the file.
        ++lineNo;
        if (line.empty() || line.front() == '#') continue;
        auto fail = [&](const std::string& why) {
            err << "lumo-cli: " << name << ":" << lineNo << ": " << why << "\n";
            return false;
        };
        const auto comma = line.find(',');
        double a = 0, v = 0;
        // Exactly one comma is allowed, so a decimal comma such as "1,5,200" is refused here and
        // not read as a wrong pair.
        if (comma == std::string_view::npos || line.find(',', comma + 1) != std::string_view::npos)
            return fail("expected \"amps,volts\"");
        if (!parseNumber(line.substr(0, comma), a)) return fail("the current is not a number");
        if (!parseNumber(line.substr(comma + 1), v)) return fail("the voltage is not a number");
        if (a < 0 || v < 0) return fail("negative values are not measurements");
        // Only a lower current is refused; two points with the same current both pass.
        if (!curve.amps.empty() && a < curve.amps.back())
            return fail("the current is lower than the one before (points must ascend)");
        // Tested before the push, so the last free slot can still be filled and the next point
        // fails. runKnee copies the points by index into the record's slots and relies on this
        // cap.
        if (curve.amps.size() == static_cast<std::size_t>(kDataPointSlots))
            return fail("more than 64 points");
        curve.amps.push_back(a);
        curve.volts.push_back(v);
    }
    // A text that holds only comments or blank lines gets through the loop without an error, so it
    // is caught here; past this point a curve has at least one point.
    if (curve.amps.empty()) {
        err << "lumo-cli: " << name << ": no measured points\n";
        return false;
    }
    return true;
}

// One knee under two names: key for the JSON member, title for the printed table. Zero in both
// volts and amps stands for a knee that was not found.
struct KneeRow {
    const char* key;
    const char* title;
    double volts, amps;
};

struct KneeOptions {
    bool json = false;
    std::string file;
};

// Reads and checks the curve, places it in the first test of a temporary record, runs the analyses
// on that test and writes the results as JSON or as text. Unreadable input and a bad curve both
// end in BadInput before anything goes to io.out.
ExitStatus runKnee(const KneeOptions& o, Io& io) {
    const std::string& file = o.file;
    std::string text;
    if (!readInput(file, io, text)) return ExitStatus::BadInput;
    Curve curve;
    if (!parseCurve(file == "-" ? "<stdin>" : file, text, curve, io.err))
        return ExitStatus::BadInput;

    luTest record;
    record.numtests = 1;
    TestResult& t = record.tests[0];
    for (std::size_t i = 0; i < curve.amps.size(); ++i) {
        t.dpAmps[i] = curve.amps[i];
        t.dpVolts[i] = curve.volts[i];
    }
    // The knee and grid functions leave their results in t, so they have to run after the points
    // are copied and before the rows below take their values from it.
    computeKneePoints(t);
    const int gridCount = computeGraphGrid(t);
    const StandardKnees standard = standardKnees(t);

    const KneeRow knees[] = {{"ieee30", "IEEE 30 Deg", t.fKneeVtg30, t.fKneeCur30},
                             {"ieee45", "IEEE 45 Deg", t.fKneeVtg45, t.fKneeCur45},
                             {"iec1050", "IEC 10/50", t.fKneeVtg10, t.fKneeCur10}};
    auto found = [](const KneeRow& k) { return k.volts != 0 || k.amps != 0; };

    if (o.json) {
        nlohmann::ordered_json j;
        // Every knee keeps its member in the output: one that was not found is written as null, so
        // a reader can count on the key being there.
        for (const KneeRow& k : knees)
            j[k.key] = found(k) ? nlohmann::ordered_json{{"volts", k.volts}, {"amps", k.amps}}
                                : nlohmann::ordered_json();
        j["standard"] = standardKneesJson(standard);
        nlohmann::ordered_json grid = nlohmann::ordered_json::array();
        // Only the first gridCount entries of graphPoints belong to this curve's grid.
        for (int i = 0; i < gridCount; ++i) {
            const GraphPoint& g = t.graphPoints[static_cast<std::size_t>(i)];
            grid.push_back(nlohmann::ordered_json::array({g.gpAmps, g.gpVolts}));
        }
        j["grid"] = std::move(grid);
        io.out << jsonText(j);
        return ExitStatus::Done;
    }

    io.out << cformat("%zu measured points\n\n", curve.amps.size());
    io.out << "Knee points\n";
    for (const KneeRow& k : knees) {
        if (found(k))
            io.out << cformat("  %-12s %10.3f V  at %8.4f A\n", k.title, k.volts, k.amps);
        else
            io.out << cformat("  %-12s none\n", k.title);
    }
    io.out << "\nKnee points by the standards' definitions\n";
    // The rows refer to the optionals inside standard and don't copy them, so standard has to
    // outlive this table.
    const struct {
        std::string_view name;
        const std::optional<KneePoint>& knee;
    } byStandard[] = {{kIeee45KneeName, standard.ieee45},
                      {kIeee30KneeName, standard.ieee30},
                      {kIec1050KneeName, standard.iec1050}};
    for (const auto& k : byStandard) {
        std::string name = "  " + std::string(k.name);
        // Pad by characters, not bytes: the degree sign takes two.
        const auto shown =
            std::count_if(name.begin(), name.end(), [](char c) { return (c & 0xC0) != 0x80; });
        // Pads the label to 28 characters: one that shows 20 gets 8 spaces, whatever its byte
        // count. A label of 28 or more still gets one space, which also keeps a negative count
        // from turning into a huge size.
        name.append(static_cast<std::size_t>(std::max<long>(1, 28 - shown)), ' ');
        if (k.knee)
            io.out << name << cformat("%10.3f V  at %8.4f A\n", k.knee->volts, k.knee->amps);
        else
            io.out << name << "none (the curve does not reach it)\n";
    }
    io.out << "\nGraph grid\n  " << cformat("%10s  %10s\n", "CUR(A)", "VTG(V)");
    for (int i = 0; i < gridCount; ++i) {
        const GraphPoint& g = t.graphPoints[static_cast<std::size_t>(i)];
        io.out << "  " << cformat("%10.4f  %10.2f\n", g.gpAmps, g.gpVolts);
    }
    if (gridCount == 0) io.out << "  (no grid current lies within the measured range)\n";
    return ExitStatus::Done;
}

} // namespace

// The parser fills o and the callback reads it after this function has returned, so the options
// are held by the command set and not in a local variable.
void addKneeCommand(CommandSet& commands) {
    auto& o = commands.keep<KneeOptions>();
    CLI::App& knee = commands.add("knee", "knee points and graph grid of a measured curve",
                                  [&o](Io& io) { return runKnee(o, io); });
    knee.add_flag("--json", o.json,
                  "write the knee points (the record's rules and, under \"standard\", the "
                  "standards' definitions) and the grid as JSON");
    addFileArgument(knee, "FILE", o.file,
                    "the curve: \"amps,volts\" a line, ascending in current, at most 64 points; "
                    "- reads standard input");
}

} // namespace lumo::cli
