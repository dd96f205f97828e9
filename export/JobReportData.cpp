#include "export/JobReportData.h"

#include "core/CFormat.h"
#include "export/XmlWriter.h"
#include "records/DerivedFigures.h"
#include "records/ExcitationAnalysis.h"
#include "records/PlanJson.h"
#include "records/ReportOrder.h"
#include "records/TapNames.h"
#include "records/luTest.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace lumo {
namespace {

// Text of nothing but blanks gives an empty string; the early return also keeps npos out of the
// length below.
std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Each text once, as first spelled, in the order met; empty ones left out. Texts that
// differ only in the case of their letters ("Substation 12", "SUBSTATION 12") are one.
std::string eachOnce(std::vector<std::string> texts, bool natural) {
    const auto sameText = [](const std::string& a, const std::string& b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) ==
                          std::tolower(static_cast<unsigned char>(y));
               });
    };
    std::vector<std::string> seen;
    for (std::string& t : texts)
        if (!t.empty() && std::none_of(seen.begin(), seen.end(),
                                       [&](const std::string& s) { return sameText(s, t); }))
            seen.push_back(std::move(t));
    if (natural)
        std::stable_sort(seen.begin(), seen.end(), [](const std::string& a, const std::string& b) {
            return naturalCompare(a, b) < 0;
        });
    std::string out;
    for (const std::string& t : seen)
        out += (out.empty() ? "" : ", ") + t;
    return out;
}

int bcdValue(std::uint8_t b) {
    const int hi = b >> 4, lo = b & 0x0f;
    return hi > 9 || lo > 9 ? -1 : hi * 10 + lo;
}

// When the record was made, as a number that orders records (year, month, day, hours,
// minutes, seconds); nullopt when the record's date cannot be read. Device records keep the
// date in BCD whatever the date format shows; a legacy text record has only its text, in the
// order of the date format its settings read it with ("MM/DD/YY" or "DD/MM/YY").
std::optional<std::int64_t> dateKey(const luTest& r) {
    int month, day, year, h = 0, m = 0, s = 0;
    if (r.isLegacyText) {
        int a, b;
        if (std::sscanf(r.testdatetime.c_str(), "%d/%d/%d %d:%d:%d", &a, &b, &year, &h, &m, &s) < 3)
            return std::nullopt;
        month = a, day = b;
        if (month > 12) std::swap(month, day);
    } else {
        month = bcdValue(r.deviceBlock[1]), day = bcdValue(r.deviceBlock[2]);
        year = bcdValue(r.deviceBlock[3]);
        h = bcdValue(r.deviceBlock[4]), m = bcdValue(r.deviceBlock[5]);
        s = bcdValue(r.deviceBlock[6]);
    }
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 0 || h < 0 || m < 0 || s < 0)
        return std::nullopt;
    const int fullYear = year >= 100 ? year : year >= 70 ? 1900 + year : 2000 + year;
    return ((((std::int64_t{fullYear} * 100 + month) * 100 + day) * 100 + h) * 100 + m) * 100 + s;
}

// The date part of the record's date text ("11/24/26" of "11/24/26 14:37:05").
std::string dayText(const luTest& r) {
    const std::string t = trimmed(r.testdatetime);
    return t.substr(0, t.find(' '));
}

// The test on the full winding: the assessment's full tap, else the largest nameplate ratio
// (the first of equals); -1 when the record has no test.
int fullTapTest(const luTest& record, const std::optional<Assessment>& assessment) {
    const int count = std::clamp(record.numtests, 0, kMaxTests);
    if (assessment && !assessment->fullTap.empty())
        for (int i = 0; i < count; ++i)
            if (tapName(record.tests[static_cast<std::size_t>(i)].nTapConnection) ==
                assessment->fullTap)
                return i;
    int best = -1;
    double bestRatio = 0;
    for (int i = 0; i < count; ++i) {
        const auto k = nameplateRatio(record.tests[static_cast<std::size_t>(i)]);
        const double ratio = k ? *k : 0;
        if (best < 0 || ratio > bestRatio) best = i, bestRatio = ratio;
    }
    return best;
}

} // namespace

JobReportRow jobReportRow(const luTest& record, const std::optional<Assessment>& assessment) {
    JobReportRow row;
    row.station = trimmed(record.station);
    row.circuit = trimmed(record.circuit);
    row.manufacturer = trimmed(record.manufacturer);
    row.serialnumber = trimmed(record.serialnumber);
    row.date = trimmed(record.testdatetime);
    row.fileName = record.filename;
    std::optional<double> worst;
    std::string worstTap;
    const std::vector<int> order = reportOrder(record);
    for (std::size_t p = 0; p < order.size(); ++p) {
        const TestResult& t = record.tests[static_cast<std::size_t>(order[p])];
        // A test without a tap name is called by the record's own test number, as everywhere.
        std::string tap = tapName(t.nTapConnection);
        if (tap.empty()) tap = cformat("Test %d", order[p] + 1);
        row.taps += (row.taps.empty() ? "" : ", ") + tap;
        // A ratio the device did not measure is 0: no error to speak of. The worst is the
        // largest either way, shown signed as LUMO's own pages show it.
        const auto e = signedRatioError(t);
        if (e && (!worst || std::fabs(*e) > std::fabs(*worst))) worst = e, worstTap = tap;
    }
    row.worstRatioError = worst ? signedRatioErrorText(*worst) + " (" + worstTap + ")" : "N/A";
    row.fullTapKnee = "N/A";
    if (const int full = fullTapTest(record, assessment); full >= 0) {
        const TestResult& t = record.tests[static_cast<std::size_t>(full)];
        std::string tap = tapName(t.nTapConnection);
        if (tap.empty()) tap = cformat("Test %d", full + 1);
        row.fullTapKnee = kneeFound(t.fKneeVtg45, t.fKneeCur45)
                              ? cformat("%.2lf V (%s)", t.fKneeVtg45, tap.c_str())
                              : "none (" + tap + ")";
    }
    row.verdict = assessment ? verdictText(assessment->overall) : "no rating";
    if (assessment) row.verdictReason = verdictReason(*assessment);
    return row;
}

std::string verdictReason(const Assessment& assessment) {
    if (assessment.overall == Verdict::Ok) return "every check passed";
    // The checks that decided it, each by its tap, its name and its reason in a few words
    // (what to do about an open one is on the record's assessment page).
    const CheckResult deciding =
        assessment.overall == Verdict::NotOk ? CheckResult::Fail : CheckResult::Inconclusive;
    std::vector<std::string> named;
    for (const TapAssessment& tap : assessment.taps)
        for (const CheckOutcome& c : tap.checks)
            if (c.result == deciding)
                named.push_back((tap.tap.empty() ? cformat("test %d", tap.test) : tap.tap) + " " +
                                c.check + ": " + c.reason);
    if (named.empty()) named = assessment.missing; // "the record has no tests"
    if (named.empty()) return {};
    std::string out = named.front();
    if (named.size() > 1) out += cformat(" (and %zu more)", named.size() - 1);
    return out;
}

int naturalCompare(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            // Numbers by value: leading zeros skipped, then the longer run is the larger.
            std::size_t ie = i, je = j;
            while (ie < a.size() && digit(a[ie]))
                ++ie;
            while (je < b.size() && digit(b[je]))
                ++je;
            std::size_t is = i, js = j;
            while (is + 1 < ie && a[is] == '0')
                ++is;
            while (js + 1 < je && b[js] == '0')
                ++js;
            if (ie - is != je - js) return ie - is < je - js ? -1 : 1;
            if (const int c = a.compare(is, ie - is, b, js, je - js); c != 0) return c < 0 ? -1 : 1;
            i = ie, j = je;
            continue;
        }
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[j]));
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i, ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

std::vector<std::size_t> jobReportOrder(const std::vector<JobReportRow>& rows) {
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        if (const int c = naturalCompare(rows[x].station, rows[y].station); c != 0) return c < 0;
        return naturalCompare(rows[x].circuit, rows[y].circuit) < 0;
    });
    return order;
}

JobCover jobReportCover(const std::vector<const luTest*>& records) {
    JobCover cover;
    cover.company = jobReportCompany(records);
    std::vector<std::string> stations, operators, models;
    const luTest* first = nullptr;
    const luTest* last = nullptr;
    std::optional<std::int64_t> firstKey, lastKey;
    for (const luTest* r : records) {
        stations.push_back(trimmed(r->station));
        operators.push_back(trimmed(r->operatorname));
        if (r->hasPlan) models.push_back(planModelName(r->plan.nPlanType));
        const auto key = dateKey(*r);
        if (!key) continue;
        if (!firstKey || *key < *firstKey) firstKey = key, first = r;
        if (!lastKey || *key > *lastKey) lastKey = key, last = r;
    }
    cover.stations = eachOnce(std::move(stations), true);
    cover.operators = eachOnce(std::move(operators), false);
    cover.testSet = eachOnce(std::move(models), false);
    if (first) {
        cover.testDates = dayText(*first);
        // An en dash between them: the code page's 0x96, as the record texts around it.
        if (dayText(*last) != cover.testDates) cover.testDates += " \x96 " + dayText(*last);
    }
    return cover;
}

std::string jobReportCompany(const std::vector<const luTest*>& records) {
    std::vector<std::string> companies;
    for (const luTest* r : records)
        companies.push_back(trimmed(r->company));
    return eachOnce(std::move(companies), false);
}

std::string JobFileContent(const JobFile& job) {
    std::string out;
    XmlWriter w(out);
    w.OpenTag("jobreport");
    w.WriteUtf8Text("title", job.title);
    w.WriteText("reportdatetime", job.reportDateTime);
    w.WriteText("company", job.cover.company);
    w.WriteText("stations", job.cover.stations);
    w.WriteText("operators", job.cover.operators);
    w.WriteText("testdates", job.cover.testDates);
    w.WriteText("testset", job.cover.testSet);
    w.WriteFileName("reportlogo", job.reportLogo);
    for (const JobReportRow& r : job.rows) {
        w.OpenTag("record");
        w.WriteFileName("xmlfile", r.xmlFile);
        w.WriteText("station", r.station);
        w.WriteText("circuit", r.circuit);
        w.WriteText("manufacturer", r.manufacturer);
        w.WriteText("serialnumber", r.serialnumber);
        w.WriteText("testdatetime", r.date);
        w.WriteText("taps", r.taps);
        w.WriteText("worstratioerror", r.worstRatioError);
        w.WriteText("fulltapknee", r.fullTapKnee);
        w.WriteText("verdict", r.verdict);
        w.WriteUtf8Text("verdictreason", r.verdictReason); // the assessment's text is UTF-8
        w.WriteText("historyflag", r.historyFlag);
        w.WriteText("sisterflag", r.sisterFlag);
        w.WriteUtf8Text("sisterreason", r.sisterReason);
        w.WriteFileName("filename", r.fileName);
        w.CloseTag("record");
    }
    w.CloseTag("jobreport");
    return out;
}

} // namespace lumo
