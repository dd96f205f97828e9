#pragma once
// The sample records the record editor's tests open: one CT measured on three taps, with and
// without an embedded plan.

#include "records/luTest.h"

#include <gtest/gtest.h>

#include <string>

namespace lumo::test {

// Three tests (X1-X5, X2-X5, X3-X5) from an embedded plan, with notes and 500/500/300 V.
inline luTest plannedRecord() {
    luTest r;
    EXPECT_TRUE(
        r.load(std::string(LUMO_SAMPLES_DIR) + "/feeder4-planned.tst-lumo", RecordSettings{}));
    return r;
}

// The same three curves without a plan: no tap codes.
inline luTest planlessRecord() {
    luTest r;
    EXPECT_TRUE(r.load(std::string(LUMO_SAMPLES_DIR) + "/three-taps.tst-lumo", RecordSettings{}));
    return r;
}

} // namespace lumo::test
