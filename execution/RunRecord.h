#pragma once
// The test record a PC-driven run builds: the header of the device block from the plan and
// the PC's clock, one 152-byte test entry per completed row from the hexadecimal data the
// device sends, and at the end the test count, the embedded plan and the test notes.

#include "records/luTest.h"
#include "records/luTestPlan.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace lumo {

// The PC's local date and time, as the record's header stores it.
struct RunDateTime {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// Two binary-coded decimal digits of 0..99 (12 gives 0x12).
std::uint8_t toBcd(int value);

// Rows of a plan a run goes through: nTests, limited to 0..10.
int runRowCount(const luTestPlan& plan);

// Block bytes 0 to 167: the row count, month, day, year within the century, hour, minute and
// second in BCD, and the plan's company, station, circuit, manufacturer, model, serial
// number, comment and operator in 20-byte fields padded with spaces.
void writeRunHeader(std::span<std::uint8_t> block, const luTestPlan& plan, const RunDateTime& when);

// Test entry `row` from the data lines of that row: CR, LF and spaces removed, read as pairs
// of hexadecimal digits. The entry holds 152 bytes; more data is ignored, less leaves the
// rest of the entry as it was. Bytes 142 to 146 then come from the plan: the row's nameplate
// numerator (u16), its secondary times 10 (u16) and the plan's knee type.
void storeRunEntry(std::span<std::uint8_t> block, int row, std::string_view dataText,
                   const luTestPlan& plan);

// The note of a record whose run stopped before its last row: "Stopped after 1 of 4 rows".
std::string stoppedRunNote(int completedRows, int planRows);

// Completes a record whose block holds the header and the entries: after an abort the test
// count becomes completedRows and, when rows are missing, the note pad says so; numtests follows
// the block; the plan is embedded (its image decoded with its own model type); the ten rows' notes
// go to the tests; then the record is decoded.
void finishRunRecord(luTest& record, const luTestPlan& plan, bool aborted, int completedRows);

} // namespace lumo
