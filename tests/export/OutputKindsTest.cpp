// The table of outputs: each row where its id says, each output brought along by a later one
// (so one pass finds all), and the freshness rules of the automatic export.

#include "export/OutputKinds.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(OutputKinds, RowsStandAtTheirIdsAndWhatTheyAreMadeWithComesLater) {
    std::size_t i = 0;
    for (const OutputKindRow& row : outputKinds()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(static_cast<std::size_t>(row.id), i++);
        EXPECT_EQ(&outputKind(row.id), &row);
        if (row.madeWith) {
            EXPECT_GT(static_cast<int>(*row.madeWith), static_cast<int>(row.id));
        }
        // A choosable output has all of its faces; one made only with another has none.
        const bool choosable = row.settingKey != nullptr;
        EXPECT_EQ(row.setupLabel != nullptr, choosable);
        EXPECT_EQ(row.option != nullptr && row.optionHelp != nullptr, choosable);
        EXPECT_EQ(row.fresh != nullptr, choosable);
        EXPECT_TRUE(row.madeWith || choosable);
    }
    EXPECT_EQ(i, kOutputKinds);
    EXPECT_EQ(choosableOutputNames(" or "), "XML, PDF or workbook");
}

TEST(OutputKinds, WhatAChoiceBringsAlong) {
    using K = OutputKind;
    EXPECT_EQ(withWhatTheyNeed({K::Pdf}), (OutputSet{K::Images, K::Xml, K::Pdf}));
    EXPECT_EQ(withWhatTheyNeed({K::Xml}), (OutputSet{K::Images, K::Xml}));
    EXPECT_EQ(withWhatTheyNeed({K::Workbook}), OutputSet{K::Workbook});
    EXPECT_TRUE(withWhatTheyNeed({}).none());
}

// Whole seconds: an output of the same second as the record is made again.
TEST(OutputKinds, FreshnessRules) {
    const auto fresh = [](OutputKind k, std::optional<long long> record,
                          std::optional<long long> output, std::optional<long long> tmpl) {
        return outputKind(k).fresh(FreshnessCheck{record, output, tmpl});
    };
    for (OutputKind k : {OutputKind::Xml, OutputKind::Workbook}) {
        EXPECT_TRUE(fresh(k, 100, 101, std::nullopt));
        EXPECT_FALSE(fresh(k, 100, 100, std::nullopt));
        EXPECT_FALSE(fresh(k, 100, std::nullopt, std::nullopt));
    }
    EXPECT_TRUE(fresh(OutputKind::Pdf, 100, 101, 50));
    EXPECT_FALSE(fresh(OutputKind::Pdf, 100, 101, 101)); // the template as new as the PDF
    EXPECT_FALSE(fresh(OutputKind::Pdf, 100, 101, std::nullopt));
    EXPECT_FALSE(fresh(OutputKind::Pdf, 100, 100, 50));
}

} // namespace
} // namespace lumo
