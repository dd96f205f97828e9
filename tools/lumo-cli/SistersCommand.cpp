// lumo-cli library sisters MANUFACTURER SERIAL: a CT set against the other CTs of its
// manufacturer and model with the same nameplate on a tap, each figure scored by the median and
// the MAD of its sister units.

#include "core/CFormat.h"
#include "library/RecordLibrary.h"
#include "library/SisterUnits.h"
#include "tools/lumo-cli/CommandSet.h"
#include "tools/lumo-cli/CsvText.h"
#include "tools/lumo-cli/LibraryUpdate.h"
#include "tools/lumo-cli/TerminalText.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace lumo::cli {
namespace {

using ordered_json = nlohmann::ordered_json;

struct SistersOptions {
    std::string url, manufacturer, serial;
    bool json = false, csv = false;
};

constexpr SisterFigure kFigures[] = {SisterFigure::KneePerTurn, SisterFigure::IeAtKnee,
                                     SisterFigure::RatioError};

ordered_json numberOrNull(const std::optional<double>& v) {
    return v ? ordered_json(*v) : ordered_json();
}

ordered_json dateOrNull(const FoundRecord& f) {
    return f.date.empty() ? ordered_json() : ordered_json(f.date);
}

// Every digit a spreadsheet needs, whatever the locale; empty for no figure.
std::string csvNumber(const std::optional<double>& v) {
    return v ? cformat("%.10g", *v) : std::string();
}

ordered_json sistersJson(const SisterUnits& s) {
    ordered_json taps = ordered_json::array();
    for (const SisterTap& t : s.taps) {
        ordered_json figures = ordered_json::object();
        for (const SisterFigure f : kFigures) {
            const SisterScore& c = t.scores[static_cast<std::size_t>(f)];
            figures[sisterFigureKey(f)] = {{"value", numberOrNull(c.value)},
                                           {"median", numberOrNull(c.median)},
                                           {"mad", numberOrNull(c.mad)},
                                           {"z", numberOrNull(c.z)},
                                           {"difference", numberOrNull(c.difference)},
                                           {"limit", c.limit},
                                           {"sisters", c.sisters},
                                           {"verdict", sisterVerdictText(c.verdict)}};
        }
        ordered_json sisters = ordered_json::array();
        for (const SisterUnit& u : t.sisters) {
            ordered_json unit{{"serialnumber", u.serialnumber},
                              {"path", u.found.path},
                              {"date", dateOrNull(u.found)},
                              {"test", u.test}};
            for (const SisterFigure f : kFigures)
                unit[sisterFigureKey(f)] = numberOrNull(u.figures[static_cast<std::size_t>(f)]);
            sisters.push_back(std::move(unit));
        }
        taps.push_back(
            {{"tap", t.name()},
             {"nameplate", t.nameplate},
             {"kneeVolts", numberOrNull(t.kneeVolts)},
             {"record",
              {{"path", t.ct.found.path}, {"date", dateOrNull(t.ct.found)}, {"test", t.ct.test}}},
             {"figures", figures},
             {"outlier", t.outlier()},
             {"sisters", sisters}});
    }
    return {{"manufacturer", s.manufacturer},
            {"serialnumber", s.serialnumber},
            {"model", s.model},
            {"limits", {{"volts", s.limits.voltsPercent}, {"ratio", s.limits.ratioPercent}}},
            {"outlierZ", kSisterOutlierZ},
            {"leastSisterUnits", kLeastSisterUnits},
            {"outlier", s.outlier()},
            {"taps", taps}};
}

void writeSistersCsv(const SisterUnits& s, std::ostream& out) {
    out << csvLine({"tap", "nameplate", "record", "figure", "value", "median", "mad", "z",
                    "difference", "limit", "sisters", "verdict"});
    for (const SisterTap& t : s.taps)
        for (const SisterFigure f : kFigures) {
            const SisterScore& c = t.scores[static_cast<std::size_t>(f)];
            out << csvLine({t.name(), t.nameplate, t.ct.found.path, sisterFigureKey(f),
                            csvNumber(c.value), csvNumber(c.median), csvNumber(c.mad),
                            csvNumber(c.z), csvNumber(c.difference), cformat("%g", c.limit),
                            std::to_string(c.sisters), sisterVerdictText(c.verdict)});
        }
}

// A figure as the text shows it, with its unit.
std::string figureText(SisterFigure f, const std::optional<double>& v) {
    return sisterFigureText(f, v, true);
}

void writeSisters(const SisterUnits& s, std::ostream& out) {
    out << shownText(s.manufacturer) << " " << shownText(s.model) << " "
        << shownText(s.serialnumber) << ": " << s.units()
        << (s.units() == 1 ? " sister unit" : " sister units")
        << cformat(" (outlier past |z| %g or the limits: volts %g %%, ratio %g %%)\n",
                   kSisterOutlierZ, s.limits.voltsPercent, s.limits.ratioPercent);
    for (const SisterTap& t : s.taps) {
        out << t.name() << " " << t.nameplate << ", knee "
            << (t.kneeVolts ? cformat("%.2f V", *t.kneeVolts) : std::string("none")) << ", "
            << (t.ct.found.date.empty() ? "(no date)" : t.ct.found.date) << " "
            << shownText(t.ct.found.path) << "\n";
        for (const SisterFigure f : kFigures) {
            const SisterScore& c = t.scores[static_cast<std::size_t>(f)];
            const bool ratio = f == SisterFigure::RatioError;
            out << cformat("  %-14s %-11s", sisterFigureName(f), figureText(f, c.value).c_str());
            if (c.median) {
                out << "  median " << figureText(f, c.median) << " of " << c.sisters << ", MAD "
                    << (c.z ? figureText(f, c.mad)
                            : std::string("0 (z undefined: the limit alone)"))
                    << (c.z ? cformat(", z %.2f", *c.z) : std::string());
                if (c.difference)
                    out << cformat(ratio ? ", %+.2f points" : ", %+.2f %%", *c.difference);
            } else if (c.verdict == SisterVerdict::NotEnough) {
                out << "  " << c.sisters << (c.sisters == 1 ? " sister unit" : " sister units");
            }
            out << ": "
                << (c.verdict == SisterVerdict::Outlier ? "OUTLIER" : sisterVerdictText(c.verdict))
                << "\n";
        }
        for (const SisterUnit& u : t.sisters) {
            out << "  sister " << shownText(u.serialnumber) << "  "
                << (u.found.date.empty() ? "(no date)" : u.found.date);
            for (const SisterFigure f : kFigures)
                out << "  " << figureText(f, u.figures[static_cast<std::size_t>(f)]);
            out << "  " << shownText(u.found.path) << "\n";
        }
    }
}

ExitStatus runSisters(const SistersOptions& o, Io& io) {
    const LibraryLocationParse where = parseLibraryUrl(o.url);
    if (!where.location) {
        io.err << "lumo-cli: " << where.error << "\n";
        return ExitStatus::BadInput;
    }
    RecordLibrary library(*where.location);
    std::string error;
    const auto sisters = readSisterUnits(library, o.manufacturer, o.serial, error);
    if (!sisters) {
        io.err << "lumo-cli: " << error << "\n";
        return ExitStatus::Failed;
    }
    if (sisters->ctRecords == 0) {
        io.err << "lumo-cli: the library holds no record of manufacturer \""
               << shownText(trimmedText(o.manufacturer)) << "\", serial number \""
               << shownText(trimmedText(o.serial)) << "\"\n";
        return ExitStatus::Failed;
    }
    if (o.json)
        io.out << jsonText(sistersJson(*sisters));
    else if (o.csv)
        writeSistersCsv(*sisters, io.out);
    else
        writeSisters(*sisters, io.out);
    return ExitStatus::Done;
}

} // namespace

void addSistersCommand(CommandSet& commands) {
    CommandSet library = commands.group("library", "");
    auto& o = library.keep<SistersOptions>();
    CLI::App& command = library.add(
        "sisters",
        "a CT against the other CTs of its manufacturer and model with the same nameplate on a "
        "tap: knee per turn, Ie at the CT's knee voltage and ratio error, each scored by the "
        "median and MAD of the sister units",
        [&o](Io& io) { return runSisters(o, io); });
    addLibraryOption(command, o.url, "the record library");
    command.add_flag("--json", o.json, "print the comparison as JSON");
    command
        .add_flag("--csv", o.csv,
                  "print each tap's figures as CSV (RFC 4180, UTF-8, one header line) for a "
                  "spreadsheet")
        ->excludes("--json");
    addCtArguments(command, o.manufacturer, o.serial);
}

} // namespace lumo::cli
