/*
 * Reduces the CT's records and each other unit's records to the latest test per tap and nameplate,
 * turns those tests into three figures, and scores the CT's figures against the median of the
 * others. readSisterUnits fetches the records and limits from the library and hands them to
 * compareSisterUnits, which needs no library access itself. Both record lists must arrive oldest
 * first, since position decides which test is the latest. The intermediate maps only point into
 * those lists; the result holds its own SisterUnit values.
 */
#include "library/SisterUnits.h"

#include "core/CFormat.h"
#include "library/CtHistory.h"
#include "records/CtIdentity.h"
#include "records/TapNames.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace lumo {
namespace {

// A tap as sister units share it: its code and its nameplate.
using TapKey = std::tuple<int, int, double>;

// Borrowed pointers into the caller's records, which must stay in place while the map is in use.
// Both are null only in an entry latestTests has just created.
struct LatestTest {
    const HistoryRecord* record = nullptr;
    const IndexedTest* test = nullptr;
};

// Takes a copy, so sorting leaves the caller's order alone. There must be at least one value: with
// none, n / 2 - 1 wraps around. An even count averages the middle two: 1, 2, 4, 8 gives 3.
double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The latest test of each tap in records (oldest first): a dated record's test replaces what
// an earlier one gave, an undated one only another undated one's. Tests without a nameplate
// share no tap with anything.
std::map<TapKey, LatestTest> latestTests(const std::vector<const HistoryRecord*>& records) {
    std::map<TapKey, LatestTest> out;
    for (const HistoryRecord* r : records)
        for (const IndexedTest& t : r->tests) {
            // Skipped before the map is touched, because operator[] would leave an entry with null
            // pointers that unitOf then dereferences.
            if (nameplateText(t).empty()) continue;
            LatestTest& at = out[{t.tap, t.nameplateNum, t.nameplateDen}];
            // Dated then undated keeps the dated test; undated then dated takes the later one.
            // Within one record, a later test of the same tap and nameplate replaces the earlier.
            if (!at.record || !r->found.date.empty() || at.record->found.date.empty()) at = {r, &t};
        }
    return out;
}

// kneeVolts is the knee of the CT being compared, even when latest belongs to a sister, so that
// the currents are all read at one voltage. Figures that cannot be formed stay nullopt.
SisterUnit unitOf(const LatestTest& latest, std::optional<double> kneeVolts) {
    const IndexedTest& t = *latest.test;
    SisterUnit u;
    u.serialnumber = latest.record->found.serialnumber;
    u.found = latest.record->found;
    u.test = t.test;
    // A 600/5 nameplate gives 120, so a knee of 168 V becomes 1.4 V per turn.
    const double turns = t.nameplateNum / t.nameplateDen;
    if (t.knee45Volts > 0)
        u.figures[static_cast<std::size_t>(SisterFigure::KneePerTurn)] = t.knee45Volts / turns;
    if (kneeVolts)
        u.figures[static_cast<std::size_t>(SisterFigure::IeAtKnee)] =
            ampsAtVolts(t.curve, *kneeVolts);
    // Without a measured ratio the figure stays empty, so the ratioError field is not scored as if
    // it were a result.
    if (t.ratio > 0) u.figures[static_cast<std::size_t>(SisterFigure::RatioError)] = t.ratioError;
    return u;
}

} // namespace

const char* sisterFigureName(SisterFigure figure) {
    switch (figure) {
    case SisterFigure::KneePerTurn:
        return "knee per turn";
    case SisterFigure::IeAtKnee:
        return "Ie at knee";
    case SisterFigure::RatioError:
        break;
    }
    return "ratio error";
}

const char* sisterFigureKey(SisterFigure figure) {
    switch (figure) {
    case SisterFigure::KneePerTurn:
        return "kneePerTurn";
    case SisterFigure::IeAtKnee:
        return "ieAtKnee";
    case SisterFigure::RatioError:
        break;
    }
    return "ratioError";
}

std::string sisterFigureText(SisterFigure figure, const std::optional<double>& value,
                             bool withUnit) {
    if (!value) return "n/a";
    switch (figure) {
    case SisterFigure::KneePerTurn:
        return cformat("%.4f", *value) + (withUnit ? " V" : "");
    case SisterFigure::IeAtKnee:
        return cformat("%.5f", *value) + (withUnit ? " A" : "");
    case SisterFigure::RatioError:
        break;
    }
    return cformat("%+.4f", *value) + (withUnit ? " %" : "");
}

const char* sisterVerdictText(SisterVerdict verdict) {
    switch (verdict) {
    case SisterVerdict::Within:
        return "within";
    case SisterVerdict::Outlier:
        return "outlier";
    case SisterVerdict::NotEnough:
        return "not enough sister units";
    case SisterVerdict::NoFigure:
        break;
    }
    return "no figure";
}

SisterScore sisterScore(std::optional<double> x, std::vector<double> sisters, double limit,
                        bool relative) {
    SisterScore s;
    s.value = x;
    s.limit = limit;
    s.sisters = sisters.size();
    // Checked before the sister count: a CT without the figure reports NoFigure, the default
    // verdict, however few sisters there are.
    if (!x) return s;
    if (sisters.size() < kLeastSisterUnits) {
        s.verdict = SisterVerdict::NotEnough;
        return s;
    }
    const double median = medianOf(sisters);
    std::vector<double> deviations;
    for (const double v : sisters)
        deviations.push_back(std::fabs(v - median));
    // Sisters 1.38, 1.40, 1.40, 1.42, 1.44 have median 1.40 and deviations 0.02, 0, 0, 0.02, 0.04,
    // so the MAD is 0.02. A CT at 1.30 then gets z = -0.10 / 0.029652 = -3.37 and a relative
    // difference of -7.14 %. The factor 1.4826 scales a MAD to the standard deviation of normally
    // distributed values.
    const double mad = medianOf(deviations);
    s.median = median;
    s.mad = mad;
    // Sisters alike to the last digits a double keeps have no spread to score against.
    if (mad > 1e-12 * std::max(1.0, std::fabs(median))) s.z = (*x - median) / (1.4826 * mad);
    // A relative difference from a median of 0 is undefined and stays nullopt.
    if (!relative)
        s.difference = *x - median;
    else if (median != 0)
        s.difference = (*x / median - 1.0) * 100.0;
    // Either test alone makes an outlier: z = -3.37 passes, yet -7.14 % fails a limit of 5. Both
    // comparisons are strict, so a value exactly on the limit is within.
    const bool far = s.z && std::fabs(*s.z) > kSisterOutlierZ;
    const bool pastLimit = s.difference && std::fabs(*s.difference) > limit;
    s.verdict = far || pastLimit ? SisterVerdict::Outlier : SisterVerdict::Within;
    return s;
}

bool SisterTap::outlier() const {
    return std::any_of(scores.begin(), scores.end(),
                       [](const SisterScore& s) { return s.verdict == SisterVerdict::Outlier; });
}

std::string SisterTap::name() const {
    return tap != 0 ? tapName(tap) : std::string("no tap");
}

bool SisterUnits::outlier() const {
    return std::any_of(taps.begin(), taps.end(), [](const SisterTap& t) { return t.outlier(); });
}

std::size_t SisterUnits::units() const {
    std::vector<std::string> keys;
    for (const SisterTap& t : taps)
        for (const SisterUnit& u : t.sisters)
            keys.push_back(ctKey(u.serialnumber));
    // A unit appears once for each tap it shares, and std::unique drops only neighbouring
    // duplicates, hence the sort. Five units found on two taps count as 5, not 10.
    std::sort(keys.begin(), keys.end());
    return static_cast<std::size_t>(std::unique(keys.begin(), keys.end()) - keys.begin());
}

SisterUnits compareSisterUnits(const std::vector<HistoryRecord>& ctRecords,
                               const std::vector<HistoryRecord>& modelRecords,
                               const std::string& serial, const ChangeLimits& limits) {
    SisterUnits out;
    out.limits = limits;
    out.ctRecords = static_cast<int>(ctRecords.size());
    if (ctRecords.empty()) return out;
    std::vector<const HistoryRecord*> own;
    for (const HistoryRecord& r : ctRecords)
        own.push_back(&r);
    const std::map<TapKey, LatestTest> ctTests = latestTests(own);
    // The header of the CT's latest record names it.
    const HistoryRecord* latest = own.back();
    for (const HistoryRecord* r : own)
        if (!r->found.date.empty()) latest = r;
    out.manufacturer = latest->found.manufacturer;
    out.serialnumber = latest->found.serialnumber;
    out.model = latest->found.model;

    const std::string ctSerial = ctKey(serial);
    std::map<std::string, std::vector<const HistoryRecord*>> byUnit;
    for (const HistoryRecord& r : modelRecords) {
        const std::string key = ctKey(r.found.serialnumber);
        // Left out by identity, not by record: when ctRecords holds a single chosen record, the
        // CT's other records still do not become its sisters. Each unit's list keeps the
        // oldest-first order latestTests relies on.
        if (key != ctSerial) byUnit[key].push_back(&r);
    }
    std::vector<std::map<TapKey, LatestTest>> unitTests;
    for (const auto& [key, records] : byUnit)
        unitTests.push_back(latestTests(records));

    // Only the CT's own taps are walked; one that only sisters have gives no entry.
    for (const auto& [key, ct] : ctTests) {
        SisterTap tap;
        tap.tap = std::get<0>(key);
        tap.nameplate = nameplateText(*ct.test);
        // Has to be set before the unitOf calls below, which read each curve at this voltage.
        if (ct.test->knee45Volts > 0) tap.kneeVolts = ct.test->knee45Volts;
        tap.ct = unitOf(ct, tap.kneeVolts);
        for (const auto& tests : unitTests)
            if (const auto at = tests.find(key); at != tests.end())
                tap.sisters.push_back(unitOf(at->second, tap.kneeVolts));
        std::sort(tap.sisters.begin(), tap.sisters.end(),
                  [](const SisterUnit& a, const SisterUnit& b) {
                      return ctKey(a.serialnumber) < ctKey(b.serialnumber);
                  });
        // Sisters are counted per figure, so one tap can have a scored knee and still report
        // NotEnough for the ratio error.
        for (std::size_t f = 0; f < kSisterFigures; ++f) {
            std::vector<double> values;
            for (const SisterUnit& u : tap.sisters)
                if (u.figures[f]) values.push_back(*u.figures[f]);
            const bool ratio = f == static_cast<std::size_t>(SisterFigure::RatioError);
            tap.scores[f] = sisterScore(tap.ct.figures[f], std::move(values),
                                        ratio ? limits.ratioPercent : limits.voltsPercent, !ratio);
        }
        out.taps.push_back(std::move(tap));
    }
    // Tap order, tests without a tap last (the map gives each tap's nameplates in order).
    std::stable_sort(out.taps.begin(), out.taps.end(), [](const SisterTap& a, const SisterTap& b) {
        // Code 0 ranks as 1000, behind any smaller tap code.
        return (a.tap == 0 ? 1000 : a.tap) < (b.tap == 0 ? 1000 : b.tap);
    });
    return out;
}

std::string sisterOutlierText(const SisterUnits& units) {
    std::string out;
    for (const SisterTap& t : units.taps)
        for (std::size_t f = 0; f < kSisterFigures; ++f) {
            const SisterScore& s = t.scores[f];
            if (s.verdict != SisterVerdict::Outlier) continue;
            const bool ratio = f == static_cast<std::size_t>(SisterFigure::RatioError);
            if (!out.empty()) out += "; ";
            // An outlier may lack either number: without a difference the text says "apart",
            // without z it says "(MAD 0)". The ratio error is already a percentage, so its
            // difference is given in points.
            out += t.name() + " " + sisterFigureName(static_cast<SisterFigure>(f)) + " " +
                   (s.difference ? cformat(ratio ? "%+.2f points" : "%+.2f %%", *s.difference)
                                 : std::string("apart")) +
                   cformat(" from the median of %d sister units", static_cast<int>(s.sisters)) +
                   (s.z ? cformat(" (z %.2f)", *s.z) : std::string(" (MAD 0)"));
        }
    return out;
}

std::optional<SisterUnits> readSisterUnits(RecordLibrary& library, const std::string& manufacturer,
                                           const std::string& serial, std::string& error,
                                           const std::string& onlyRecord) {
    if (!library.open()) {
        error = library.error();
        return std::nullopt;
    }
    auto own = library.history(manufacturer, serial);
    // Limits are read only if the history was, so the one check below covers both failures and own
    // is known to hold a value after it.
    const auto limits = own ? library.limits() : std::nullopt;
    if (!limits) {
        error = library.error();
        return std::nullopt;
    }
    if (own->empty()) return compareSisterUnits({}, {}, serial, *limits);
    if (!onlyRecord.empty()) {
        const auto at = historyRecordOfFile(*own, onlyRecord);
        if (!at) {
            error = "The record " + onlyRecord + " is not one of the CT's records in the library";
            return std::nullopt;
        }
        // The chosen record is copied into a new vector before the old one is replaced. From here
        // on it alone supplies the CT's tests and model.
        own = std::vector<HistoryRecord>{(*own)[*at]};
    }
    // The model of the CT's latest dated record (any record's when none is dated).
    std::string model = own->back().found.model;
    // The same choice compareSisterUnits makes for its header, so the model reported is the one
    // the sisters were looked up by.
    for (const HistoryRecord& r : *own)
        if (!r.found.date.empty()) model = r.found.model;
    // Without a model on its plate a CT has no sisters to be told by.
    const auto sisters = ctKey(model).empty() ? std::optional(std::vector<HistoryRecord>())
                                              : library.modelRecords(manufacturer, model);
    // An empty list is not a failure: the CT's taps are still returned, with no sisters to score
    // against.
    if (!sisters) {
        error = library.error();
        return std::nullopt;
    }
    return compareSisterUnits(*own, *sisters, serial, *limits);
}

} // namespace lumo
