#pragma once
// What the record library keeps of one record file: its header texts (UTF-8), the test date
// as ISO 8601, and per test the figures a search or a CT's history shows, with the measured
// excitation curve. Built from a decoded record; plain C++.

#include <cstdint>
#include <string>
#include <vector>

namespace lumo {

class luTest;

// One measured point of an excitation curve: amps and volts, both above 0.
struct CurvePoint {
    double amps = 0;
    double volts = 0;
};

struct IndexedTest {
    int test = 0;         // 1 .. numtests
    int tap = 0;          // tap code 1..10; 0 when the record gives none
    int nameplateNum = 0; // primary amps
    double nameplateDen = 0;
    double ratio = 0;      // measured turns ratio; 0 when not measured
    double ratioError = 0; // signed, percent of the nameplate ratio; 0 without a nameplate
    double phase = 0;      // degrees; above 360 when not measured
    double knee10Volts = 0, knee10Amps = 0; // IEC 10/50
    double knee30Volts = 0, knee30Amps = 0; // IEEE 30 deg
    double knee45Volts = 0, knee45Amps = 0; // IEEE 45 deg
    std::vector<CurvePoint> curve;          // ascending current
};

struct IndexedRecord {
    std::string company, station, circuit, manufacturer, model, serialnumber, operatorname, comment;
    std::string testDate;     // "YYYY-MM-DD"; empty when the record carries no valid date
    std::string testDateTime; // the record's own date text, as shown
    int kneeType = 3;         // 1 IEEE 30 deg, 2 IEEE 45 deg, 3 IEC 10/50
    std::vector<IndexedTest> tests;
};

// The library's view of a decoded record.
IndexedRecord indexRecord(const luTest& record);

// "YYYY-MM-DD" from the record's BCD date bytes, or for a legacy text record from its
// "MM/DD/YY" date; two-digit years from 70 are 19xx, below 70 20xx. Empty when the date is
// not a valid calendar date.
std::string isoTestDate(const luTest& record);

// The knee of the record's method: volts and amps of kneeType's knee.
struct KneeOfMethod {
    const char* method; // "IEEE 30", "IEEE 45", "IEC 10/50"
    double volts;
    double amps;
    // The record keeps 0 V and 0 A for a knee its curve does not reach: none, not a knee at 0.
    bool found() const { return volts != 0 || amps != 0; }
};
KneeOfMethod kneeOfMethod(const IndexedTest& test, int kneeType);

// Curves kept as text ("amps volts;amps volts"), with every digit a double holds, written
// the same whatever the locale.
std::string curveText(const std::vector<CurvePoint>& curve);
std::vector<CurvePoint> curveFromText(const std::string& text);

} // namespace lumo
