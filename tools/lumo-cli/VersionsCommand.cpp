// lumo-cli library versions FILE: every version the record library keeps of a record file of
// this PC, oldest first, with when, by whom and what an edit changed; --show N prints what the
// library keeps of version N (its header, and each test's figures and measured points).

#include "core/CFormat.h"
#include "core/PathJoin.h"
#include "core/TextEncoding.h"
#include "library/RecordLibrary.h"
#include "library/RecordVersions.h"
#include "records/TapNames.h"
#include "tools/lumo-cli/CommandSet.h"
#include "tools/lumo-cli/LibraryUpdate.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace lumo::cli {
namespace {

struct VersionsOptions {
    std::string url, file;
    bool json = false;
    int show = 0; // 0: the list
};

nlohmann::ordered_json contentJson(const RecordVersion& v, const IndexedRecord& r) {
    nlohmann::ordered_json tests = nlohmann::ordered_json::array();
    for (const IndexedTest& t : r.tests) {
        nlohmann::ordered_json points = nlohmann::ordered_json::array();
        for (const CurvePoint& p : t.curve)
            points.push_back({{"amps", p.amps}, {"volts", p.volts}});
        const std::string tap = tapName(t.tap);
        tests.push_back(
            {{"test", t.test},
             {"tap", tap.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(tap)},
             {"nameplate", cformat("%d/%g", t.nameplateNum, t.nameplateDen)},
             {"ratio", t.ratio},
             {"ratioError", t.ratioError},
             {"phase", t.phase},
             {"knee10", {{"volts", t.knee10Volts}, {"amps", t.knee10Amps}}},
             {"knee30", {{"volts", t.knee30Volts}, {"amps", t.knee30Amps}}},
             {"knee45", {{"volts", t.knee45Volts}, {"amps", t.knee45Amps}}},
             {"points", points}});
    }
    return {{"version", v.number},
            {"hash", v.hash},
            {"company", r.company},
            {"station", r.station},
            {"circuit", r.circuit},
            {"manufacturer", r.manufacturer},
            {"model", r.model},
            {"serialnumber", r.serialnumber},
            {"operatorname", r.operatorname},
            {"comment", r.comment},
            {"testdate", r.testDate},
            {"testdatetime", r.testDateTime},
            {"kneetype", r.kneeType},
            {"tests", tests}};
}

void printContent(const RecordVersion& v, const IndexedRecord& r, std::ostream& out) {
    out << "version " << v.number << ", content " << v.hash.substr(0, 12) << "\n";
    const std::pair<const char*, const std::string*> header[] = {{"company", &r.company},
                                                                 {"station", &r.station},
                                                                 {"circuit", &r.circuit},
                                                                 {"manufacturer", &r.manufacturer},
                                                                 {"model", &r.model},
                                                                 {"serialnumber", &r.serialnumber},
                                                                 {"operatorname", &r.operatorname},
                                                                 {"comment", &r.comment},
                                                                 {"test date", &r.testDateTime}};
    for (const auto& [name, text] : header)
        out << name << ": " << *text << "\n";
    for (const IndexedTest& t : r.tests) {
        const KneeOfMethod knee = kneeOfMethod(t, r.kneeType);
        const std::string tap = tapName(t.tap);
        out << "test " << t.test << (tap.empty() ? "" : " (" + tap + ")") << ": nameplate "
            << cformat("%d/%g", t.nameplateNum, t.nameplateDen) << ", ratio "
            << cformat("%g", t.ratio) << ", knee " << knee.method << " "
            << (knee.found() ? cformat("%g V, %g A", knee.volts, knee.amps) : std::string("none"))
            << "\n";
        for (std::size_t p = 0; p < t.curve.size(); ++p)
            out << cformat("  %2d  %g A  %g V\n", static_cast<int>(p) + 1, t.curve[p].amps,
                           t.curve[p].volts);
    }
}

ExitStatus runVersions(const VersionsOptions& o, Io& io) {
    const LibraryLocationParse where = parseLibraryUrl(o.url);
    if (!where.location) {
        io.err << "lumo-cli: " << where.error << "\n";
        return ExitStatus::BadInput;
    }
    // The library keeps a place by its absolute path, as the add made it.
    const std::string path = absoluteNormalPath(o.file);
    RecordLibrary library(*where.location);
    if (!library.open()) {
        io.err << "lumo-cli: " << library.error() << "\n";
        return ExitStatus::Failed;
    }
    const auto versions = RecordVersions(library).of(path);
    if (!versions) {
        io.err << "lumo-cli: " << library.error() << "\n";
        return ExitStatus::Failed;
    }
    if (versions->empty()) {
        io.err << "lumo-cli: the record library " << library.location().name()
               << " keeps no version of " << fileNameToUtf8(path) << "\n";
        return ExitStatus::Failed;
    }
    if (o.show != 0) {
        if (o.show < 1 || o.show > static_cast<int>(versions->size())) {
            io.err << "lumo-cli: library versions: --show " << o.show << ": "
                   << fileNameToUtf8(path) << " has versions 1 to " << versions->size() << "\n";
            return ExitStatus::BadInput;
        }
        const RecordVersion& v = (*versions)[static_cast<std::size_t>(o.show - 1)];
        const auto content = RecordVersions(library).content(v);
        if (!content) {
            io.err << "lumo-cli: " << library.error() << "\n";
            return ExitStatus::Failed;
        }
        if (o.json)
            io.out << jsonText(contentJson(v, *content));
        else
            printContent(v, *content, io.out);
        return ExitStatus::Done;
    }
    if (o.json) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const RecordVersion& v : *versions)
            list.push_back({{"version", v.number},
                            {"hash", v.hash},
                            {"time", v.time.empty() ? nlohmann::ordered_json()
                                                    : nlohmann::ordered_json(v.time)},
                            {"user", v.user.empty() ? nlohmann::ordered_json()
                                                    : nlohmann::ordered_json(v.user)},
                            {"changes", v.changes}});
        io.out << jsonText(list);
        return ExitStatus::Done;
    }
    for (const RecordVersion& v : *versions) {
        io.out << "version " << v.number << ": "
               << (v.time.empty() ? std::string("kept before versions were")
                                  : v.time + " by " + v.user)
               << ", content " << v.hash.substr(0, 12) << "\n";
        for (const std::string& c : v.changes)
            io.out << "  " << c << "\n";
    }
    return ExitStatus::Done;
}

} // namespace

void addVersionsCommand(CommandSet& commands) {
    CommandSet library = commands.group("library", "");
    auto& o = library.keep<VersionsOptions>();
    CLI::App& command = library.add(
        "versions",
        "every version the library keeps of a record file, oldest first: when, by whom and what "
        "an edit changed",
        [&o](Io& io) { return runVersions(o, io); });
    addLibraryOption(command, o.url, "the record library");
    command.add_flag("--json", o.json,
                     "print the versions as a JSON list (with --show, the version)");
    command.add_option("--show", o.show,
                       "print what the library keeps of version N: its header, and each test's "
                       "figures and measured points");
    command.add_option("FILE", o.file, "the record file")->required();
}

} // namespace lumo::cli
