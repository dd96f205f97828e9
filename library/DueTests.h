#pragma once
// Which CTs are due for a test: a CT (records/CtIdentity.h) whose last dated record is older
// than its test interval, the one its rating gives or else the library's default. The
// library's default interval is kept with its other settings, for the whole team. Used on
// the thread of its RecordLibrary.

#include "library/RecordLibrary.h"
#include "records/CtRating.h"
#include "records/RecordSettings.h"
#include "records/TestInterval.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

// One CT due for a test, as its last record shows it (texts UTF-8).
struct DueCt {
    FoundRecord last; // the CT's last dated record (its header, date and place)
    TestInterval interval;
    bool ownInterval = false; // the CT's rating gives the interval, not the library's default
    std::string dueOn;        // "YYYY-MM-DD"
    // The last record read against the CT's rating: "OK", "NOT OK", "INCOMPLETE"; "no rating"
    // for a CT without one; "not read: REASON" when the record's file cannot be read here (or
    // is kept on another PC).
    std::string verdict;
};

struct DueList {
    std::vector<DueCt> due; // by due date, then manufacturer and serial number
    // CTs the question left out (after the station filter): no interval of their own and no
    // default in the library; only undated records.
    int withoutInterval = 0;
    int undated = 0;
    // Records whose serial number is blank: no CT to count them under.
    int withoutSerial = 0;
};

struct DueQuery {
    std::chrono::year_month_day by; // due on or before this day ("today", or --before)
    std::string station;            // a part of the last record's station, any case; empty: all
};

class DueTests {
  public:
    explicit DueTests(RecordLibrary& library) : library_(library) {}

    // The library's default interval (none kept: an empty one); nullopt on a failure, with the
    // library's error().
    std::optional<std::optional<TestInterval>> defaultInterval();
    // Keeps the default, or forgets it when interval is empty.
    bool setDefaultInterval(std::optional<TestInterval> interval);

    // The CTs due by query.by. Each last record's file is read (with settings) where this PC
    // can reach it, to give its verdict. nullopt on a failure.
    std::optional<DueList> list(const DueQuery& query, const RecordSettings& settings);

  private:
    RecordLibrary& library_;
};

// The day on this PC's calendar.
std::chrono::year_month_day localToday();

} // namespace lumo
