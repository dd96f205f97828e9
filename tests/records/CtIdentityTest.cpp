// A CT's identity: which typed plates are one CT, and which are possibly the same.

#include "records/CtIdentity.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(CtIdentity, OneKeyForThePlateTypedInManyWays) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"CT Works", "CT WORKS", true},
        {"SN-0041 04", "sn004104", true},
        {"  SN004104  ", "SN004104", true},
        {"SN\t0041\u00A004", "SN004104", true},     // tab, no-break space
        {"SN\u2013004104\u2014", "SN004104", true}, // en and em dash
        {"SN\u00AD004104", "SN004104", true},       // soft hyphen
        {"ÉMILE MÜLLER", "émile müller", true},     // the code page's capitals
        {"ŠŒŽŸ", "šœžÿ", true},                     // and those above Latin-1
        {"ÀÞ", "àþ", true},                         // both ends of Latin-1's capitals
        {"SN004104", "SN004105", false},
        {"SN 1/2", "SN 12", false},   // only blanks and dashes go
        {"MÜLLER", "MULLER", false},  // accents stay
        {"x×y", "x÷y", false},        // signs are not letters
        {"Straße", "STRASSE", false}, // ß has no capital in the code page
    };
    for (const Case& c : cases)
        EXPECT_EQ(ctKey(c.a) == ctKey(c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(ctKey("SN-0041 04"), "sn004104");
    EXPECT_EQ(ctKey("ÉMILE MÜLLER"), "émilemüller");
    // The search rule folds the case only.
    EXPECT_EQ(foldedCase("Feeder 4-B ÉTÉ"), "feeder 4-b été");
}

TEST(CtIdentity, KeysOneCharacterApart) {
    struct Case {
        const char* a;
        const char* b;
        bool oneApart;
    };
    const Case cases[] = {
        {"sn004104", "sn004105", true},  // changed
        {"sn004104", "sn0041o4", true},  // a letter for a digit
        {"sn004104", "sn04104", true},   // left out
        {"sn004104", "sn0041044", true}, // added at the end
        {"sn004104", "xsn004104", true}, // added at the front
        {"müller", "muller", true},      // one character, two bytes
        {"sn004104", "sn004104", false}, // the same CT
        {"sn004104", "sn004015", false}, // two changed
        {"sn004104", "sn0041", false},   // two left out
        {"", "a", true},
        {"", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keysOneApart(c.a, c.b), c.oneApart) << c.a << " / " << c.b;
        EXPECT_EQ(keysOneApart(c.b, c.a), c.oneApart) << c.b << " / " << c.a;
    }
}

} // namespace
} // namespace lumo
