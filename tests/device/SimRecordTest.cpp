// The simulator's records: the text it sends reads back into the same record, and its own
// records look like real current transformers.

#include "tools/lumo-devsim/SimRecord.h"
#include "records/StandardKnees.h"
#include "records/luTest.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumo::sim {
namespace {

TEST(SimRecord, TextReadsBackIntoTheSameBlockGraphAndTables) {
    const SimRecord held = makeRecord(3, 4);
    const std::string text = recordText(held);
    EXPECT_EQ(text.substr(64, 2), "\r\n"); // the block in lines of 64 digits
    luTest record;
    record.parseDeviceText(text, false, RecordSettings{});
    EXPECT_EQ(record.deviceBlock, held.block);
    ASSERT_EQ(record.numtests, 4);
    for (int t = 0; t < 4; ++t) {
        SCOPED_TRACE(t);
        const auto& tr = record.tests[static_cast<std::size_t>(t)];
        const auto& g = held.graphs[static_cast<std::size_t>(t)];
        ASSERT_FALSE(g.empty());
        for (std::size_t n = 0; n < g.size(); ++n) {
            EXPECT_NEAR(tr.graphPoints[n].gpAmps, g[n].amps, 1e-4);
            EXPECT_NEAR(tr.graphPoints[n].gpVolts, g[n].volts, 0.05);
        }
        std::string table;
        for (const std::string& line : held.burden[static_cast<std::size_t>(t)])
            table += line + "\r\n";
        EXPECT_EQ(tr.szBurdenTable, table);
    }
    // A record file's block, graph and tables are what the simulator serves for it.
    const SimRecord again = fromRecord(record);
    EXPECT_EQ(again.block, held.block);
    EXPECT_EQ(again.burden, held.burden);
}

TEST(SimRecord, OwnRecordsLookLikeRealTransformers) {
    luTest record;
    record.parseDeviceText(recordText(makeRecord(11, 4)), false, RecordSettings{});
    const int primaries[] = {1200, 900, 500, 200};
    for (int t = 0; t < 4; ++t) {
        SCOPED_TRACE(t);
        const auto& tr = record.tests[static_cast<std::size_t>(t)];
        const double turns = primaries[t] / 5.0;
        EXPECT_EQ(tr.nNamePlateNum, primaries[t]);
        EXPECT_DOUBLE_EQ(tr.fNamePlateDen, 5.0);
        EXPECT_NEAR(tr.fTestRatio / turns, 1.0, 0.005);
        EXPECT_LE(std::abs(tr.fTestPhase), 0.3);
        // A knee by every method, below the top of the curve, with the usual order.
        EXPECT_GT(tr.fKneeVtg30, 0.8 * turns);
        EXPECT_LT(tr.fKneeVtg30, 1.6 * turns);
        EXPECT_GT(tr.fKneeVtg30, tr.fKneeVtg45);
        EXPECT_GT(tr.fKneeVtg10, 0);
        // 32 distinct points, ascending.
        for (int k = 1; k < 32; ++k) {
            EXPECT_GT(tr.dpAmps[static_cast<std::size_t>(k)],
                      tr.dpAmps[static_cast<std::size_t>(k - 1)]);
            EXPECT_GT(tr.dpVolts[static_cast<std::size_t>(k)],
                      tr.dpVolts[static_cast<std::size_t>(k - 1)]);
        }
    }
    EXPECT_EQ(makeRecord(11, 4).block, makeRecord(11, 4).block); // the same number, the same record
}

TEST(SimRecord, StandardKneesOfItsOwnRecordsAreOnTheBend) {
    // The simulator's core, I = 0.04 x^0.7 + 0.03 x^14 with x = V / (1.25 V per turn, within 5 %),
    // has its knees at x = 0.770 (45 deg), 0.848 (30 deg) and 0.901 (IEC 10/50); its records'
    // currents are 0.1 mA counts with 1 % scatter and their ankle rises at 1.43.
    const int primaries[] = {1200, 900, 500, 200, 400, 1100};
    for (int number = 1; number <= 20; ++number) {
        luTest record;
        record.parseDeviceText(recordText(makeRecord(number, 6)), false, RecordSettings{});
        for (int t = 0; t < 6; ++t) {
            SCOPED_TRACE(testing::Message() << "record " << number << " test " << t + 1);
            const double perTurn = 1.25 * primaries[t] / 5.0;
            const StandardKnees k = standardKnees(record.tests[static_cast<std::size_t>(t)]);
            ASSERT_TRUE(k.ieee45 && k.ieee30 && k.iec1050);
            EXPECT_NEAR(k.ieee45->volts / perTurn, 0.770, 0.770 * 0.08);
            EXPECT_NEAR(k.ieee30->volts / perTurn, 0.848, 0.848 * 0.08);
            EXPECT_NEAR(k.iec1050->volts / perTurn, 0.901, 0.901 * 0.08);
        }
    }
}

} // namespace
} // namespace lumo::sim
