/*
 * Flattens a decoded record into the texts, ISO date, figures and curves that the library stores,
 * and converts curves to text and back. indexRecord normalizes as it copies: texts to UTF-8,
 * out-of-range codes to a default, curves to positive points in ascending current. The date
 * helpers pass -1 or an empty text upwards for bad input, so a damaged date ends as no date.
 * curveText and curveFromText share one format and must change together.
 */
#include "library/IndexedRecord.h"

#include "core/CFormat.h"
#include "core/TextEncoding.h"
#include "records/DerivedFigures.h"
#include "records/PlanJson.h"
#include "records/luTest.h"

#include <algorithm>
#include <cstdlib>

namespace lumo {
namespace {

// Each half of the byte is one decimal digit: 0x25 gives 25, while 0x2A gives -1 because its low
// half is 10.
int bcd(std::uint8_t b) {
    if ((b >> 4) > 9 || (b & 0x0F) > 9) return -1;
    return (b >> 4) * 10 + (b & 0x0F);
}

// 69 gives 2069 and 70 gives 1970. Four-digit years must not pass through here.
int fullYear(int twoDigits) {
    return twoDigits >= 70 ? 1900 + twoDigits : 2000 + twoDigits;
}

bool leapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month is checked before it indexes kDays. February 29 passes for 2024 and gives an empty
// text for 2023.
std::string isoDate(int year, int month, int day) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1) return {};
    const int last = kDays[month - 1] + (month == 2 && leapYear(year) ? 1 : 0);
    if (day > last) return {};
    return cformat("%04d-%02d-%02d", year, month, day);
}

// "MM/DD/YY" (or a four-digit year) at the start of a legacy record's date text.
std::string isoFromLegacyText(const std::string& text) {
    // Reads month, day and year in turn; " 3/7/98 10:15" gives 3, 7 and 98, so "1998-03-07". What
    // follows the year is ignored. The limit of four digits a field keeps the sum from overflowing
    // on a long run of digits.
    int field[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    for (int f = 0; f < 3; ++f) {
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits[f] < 4) {
            field[f] = field[f] * 10 + (text[i] - '0');
            ++digits[f];
            ++i;
        }
        if (digits[f] == 0) return {};
        if (f < 2) {
            if (i >= text.size() || text[i] != '/') return {};
            ++i;
        }
    }
    if (digits[2] != 2 && digits[2] != 4) return {};
    const int year = digits[2] == 2 ? fullYear(field[2]) : field[2];
    return isoDate(year, field[0], field[1]);
}

} // namespace

std::string isoTestDate(const luTest& record) {
    if (record.isLegacyText) return isoFromLegacyText(record.testdatetime);
    // A bad byte has to be caught before fullYear, which would turn -1 into 1999, a year that
    // looks valid.
    const int month = bcd(record.deviceBlock[1]);
    const int day = bcd(record.deviceBlock[2]);
    const int year = bcd(record.deviceBlock[3]);
    if (month < 0 || day < 0 || year < 0) return {};
    return isoDate(fullYear(year), month, day);
}

IndexedRecord indexRecord(const luTest& record) {
    IndexedRecord out;
    out.company = codePageToUtf8(record.company);
    out.station = codePageToUtf8(record.station);
    out.circuit = codePageToUtf8(record.circuit);
    out.manufacturer = codePageToUtf8(record.manufacturer);
    out.model = codePageToUtf8(record.model);
    out.serialnumber = codePageToUtf8(record.serialnumber);
    out.operatorname = codePageToUtf8(record.operatorname);
    out.comment = codePageToUtf8(record.comment);
    out.testDate = isoTestDate(record);
    out.testDateTime = codePageToUtf8(record.testdatetime);
    // Any other code becomes 3, in step with the default case of kneeOfMethod.
    out.kneeType = (record.kneetype == 1 || record.kneetype == 2) ? record.kneetype : 3;
    // The count comes from the record and bounds an index into tests, so it is clamped; a negative
    // one gives no tests.
    const int count = std::clamp(record.numtests, 0, kMaxTests);
    for (int i = 0; i < count; ++i) {
        const TestResult& t = record.tests[static_cast<std::size_t>(i)];
        IndexedTest it;
        it.test = i + 1;
        it.tap = t.nTapConnection >= 1 && t.nTapConnection <= 10 ? t.nTapConnection : 0;
        it.nameplateNum = t.nNamePlateNum;
        it.nameplateDen = t.fNamePlateDen;
        it.ratio = t.fTestRatio;
        it.ratioError = signedRatioError(t).value_or(0);
        it.phase = t.fTestPhase;
        it.knee10Volts = t.fKneeVtg10;
        it.knee10Amps = t.fKneeCur10;
        it.knee30Volts = t.fKneeVtg30;
        it.knee30Amps = t.fKneeCur30;
        it.knee45Volts = t.fKneeVtg45;
        it.knee45Amps = t.fKneeCur45;
        // Pairs with a zero or negative value are dropped, since the curve is later read on
        // logarithmic scales.
        for (std::size_t k = 0; k < t.dpAmps.size(); ++k)
            if (t.dpAmps[k] > 0 && t.dpVolts[k] > 0)
                it.curve.push_back({t.dpAmps[k], t.dpVolts[k]});
        // Readers of the curve expect ascending current; points of equal current keep their
        // measured order.
        std::stable_sort(it.curve.begin(), it.curve.end(),
                         [](const CurvePoint& a, const CurvePoint& b) { return a.amps < b.amps; });
        out.tests.push_back(std::move(it));
    }
    return out;
}

KneeOfMethod kneeOfMethod(const IndexedTest& t, int kneeType) {
    switch (kneeType) {
    case 1:
        return {"IEEE 30", t.knee30Volts, t.knee30Amps};
    case 2:
        return {"IEEE 45", t.knee45Volts, t.knee45Amps};
    default:
        return {"IEC 10/50", t.knee10Volts, t.knee10Amps};
    }
}

// 17 significant digits are enough for a double to read back as the same value. The separator goes
// between points only, and a curve without points gives an empty text.
std::string curveText(const std::vector<CurvePoint>& curve) {
    std::string out;
    for (const CurvePoint& p : curve) {
        if (!out.empty()) out += ';';
        out += cformat("%.17g %.17g", p.amps, p.volts);
    }
    return out;
}

// A damaged item is skipped and the others are kept: "0.01 5;x;0.02 9" gives two points. The
// points stay in the order of the text, not sorted again.
std::vector<CurvePoint> curveFromText(const std::string& text) {
    std::vector<CurvePoint> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(';', at);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(at, end - at);
        const auto blank = item.find(' ');
        if (blank != std::string::npos) {
            const double amps = parseLeadingDouble(std::string_view(item).substr(0, blank));
            const double volts = parseLeadingDouble(std::string_view(item).substr(blank + 1));
            if (amps > 0 && volts > 0) out.push_back({amps, volts});
        }
        at = end + 1;
    }
    return out;
}

} // namespace lumo
