/*
 * Pins down how typed text becomes a CT class and a rating. parseCtClass answers with either a
 * class or an error that quotes the text, and the tests go through tables of accepted and refused
 * forms. setRatingField then puts key=value words into a CtRating one at a time and answers an
 * empty string on success, while the tolerance getters fall back to a figure chosen by the class.
 * The tests share no state, but the settings test carries one rating from start to end, so its
 * steps depend on their order.
 */
#include "records/CtRating.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

// The columns a, b and c change meaning with the kind, and the switch below decides which fields
// they are held against. The doubles are compared exactly: a parsed "0.05" must be the same double
// as the literal 0.05, so a parser that scaled or rounded the figures would fail here.
TEST(ParseCtClass, ReadsEveryForm) {
    const struct {
        const char* text;
        CtClassKind kind;
        // For a measuring class b is a flag, not a figure from the text: 1 stands for the S
        // suffix, so "0.2S 15VA" is {0.2, 1, 15} and "0.5 10 va" is {0.5, 0, 10}.
        double a, b, c; // voltage | composite, ALF, VA | Ek, Ie, rated Rct | class, Zb
    } cases[] = {
        {"C400", CtClassKind::C, 400, 0, 0},
        {"  c800 ", CtClassKind::C, 800, 0, 0},
        {"K400", CtClassKind::K, 400, 0, 0},
        {"T200", CtClassKind::T, 200, 0, 0},
        {"5P20 15VA", CtClassKind::P, 5, 20, 15},
        {"10P10 30VA", CtClassKind::P, 10, 10, 30},
        {"5p20 15 va", CtClassKind::P, 5, 20, 15},
        {"PX Ek=400 Ie=0.05 Rct=0.6", CtClassKind::PX, 400, 0.05, 0.6},
        {"px rct=0.6 IE=0.05 ek=400", CtClassKind::PX, 400, 0.05, 0.6},
        {"X Vk=400 Ie=0.05 Rct=0.6", CtClassKind::X, 400, 0.05, 0.6},
        {"x ie=0.1 vk=250", CtClassKind::X, 250, 0.1, 0},
        {"0.3B0.5", CtClassKind::Metering, 0.3, 0.5, 0},
        {"0.2S 15VA", CtClassKind::Measuring, 0.2, 1, 15},
        {"0.5 10 va", CtClassKind::Measuring, 0.5, 0, 10},
        {"5 2.5VA", CtClassKind::Measuring, 5, 0, 2.5},
        {"0.3 B-0.5", CtClassKind::Metering, 0.3, 0.5, 0},
        {"0.15SB0.2", CtClassKind::Metering, 0.15, 0.2, 0},
        {"1.2E0.04", CtClassKind::Metering, 1.2, 0.04, 0},
    };
    for (const auto& c : cases) {
        const CtClassParse p = parseCtClass(c.text);
        // ASSERT, because the next line dereferences the optional. A row that fails to parse ends
        // the whole test, not just its own turn of the loop.
        ASSERT_TRUE(p.ctClass) << c.text << ": " << p.error;
        const CtClass& k = *p.ctClass;
        EXPECT_EQ(k.kind, c.kind) << c.text;
        // Without a default, a compiler that warns about unhandled enumerators can point here when
        // a kind is added.
        switch (k.kind) {
        case CtClassKind::C:
        case CtClassKind::K:
        case CtClassKind::T:
            EXPECT_EQ(k.voltage, c.a) << c.text;
            break;
        case CtClassKind::P:
            EXPECT_EQ(k.compositePercent, c.a) << c.text;
            EXPECT_EQ(k.alf, c.b) << c.text;
            EXPECT_EQ(k.va, c.c) << c.text;
            break;
        // PX and X share their fields: the Vk of an X class is stored in ek, so "X Vk=400" and "PX
        // Ek=400" both give 400 there.
        case CtClassKind::PX:
        case CtClassKind::X:
            EXPECT_EQ(k.ek, c.a) << c.text;
            EXPECT_EQ(k.ie, c.b) << c.text;
            // An absent Rct reads as 0 here, as in "x ie=0.1 vk=250". That can't tell absent from
            // a rated 0, so the check after the loop looks at the optional itself.
            EXPECT_EQ(k.ratedRct.value_or(0), c.c) << c.text;
            break;
        case CtClassKind::Metering:
            EXPECT_EQ(k.accuracyPercent, c.a) << c.text;
            EXPECT_EQ(k.burdenOhms, c.b) << c.text;
            break;
        case CtClassKind::Measuring:
            EXPECT_EQ(k.accuracyPercent, c.a) << c.text;
            EXPECT_EQ(k.extendedRange, c.b == 1) << c.text;
            EXPECT_EQ(k.va, c.c) << c.text;
            break;
        case CtClassKind::Transient: // records/TransientTest.cpp reads these
            break;
        }
    }
    // The kept text loses its outer blanks but not its typed case. Dereferencing without a check
    // works here because this text and the next are also rows above, and a row that failed to
    // parse would already have ended the test.
    EXPECT_EQ(parseCtClass("  c800 ").ctClass->text, "c800");
    // The burden, in contrast, is normalised: the dash in "B-0.5" is dropped.
    EXPECT_EQ(parseCtClass("0.3 B-0.5").ctClass->burden, "B0.5");
    // Rct is optional for PX: without it there is nothing to compare the winding with.
    const auto px = parseCtClass("PX Ek=400 Ie=0.05");
    ASSERT_TRUE(px.ctClass);
    EXPECT_FALSE(px.ctClass->ratedRct);
}

// Where a text misses several figures, the row also fixes which one is reported first: "TPY" alone
// lacks its Rb and duty cycle too, yet must name Kssc=.
TEST(ParseCtClass, RefusesAnythingElseNamingTheText) {
    const struct {
        const char* text;
        // Searched for in the whole message, quoted input included, so it must not occur in the
        // text itself. The opening quote in "\"Vk=3\"" sees to that: the input holds Vk=3, but not
        // directly after a quote.
        const char* says; // a part of the message besides the quoted text
    } cases[] = {
        {"", "no class given"},
        {"X400", "not a class this assessment knows"},
        {"C", "not a class"},
        {"C0", "positive number of volts"},
        {"C-400", "positive number of volts"},
        {"C400V", "positive number of volts"},
        {"C400 K400", "not a class"},
        {"15P20 15VA", "5P or 10P"},
        {"5P20", "rated burden in VA is missing"},
        {"5P0 15VA", "accuracy limit factor"},
        {"5PQ20 15VA", "accuracy limit factor"},
        {"5P20 xVA", "positive number of VA"},
        {"PX Ek=400", "Ie= (the exciting current limit at Ek in amps) is missing"},
        {"PX Ie=0.05", "Ek= (the rated knee-point e.m.f. in volts) is missing"},
        {"PX Ek=400 Ie=0.05 Vk=3", "\"Vk=3\" is not one of Ek=, Ie=, Rct="},
        {"PX Ek=400 Ek=300 Ie=0.05", "Ek= is given twice"},
        {"PX Ek=-400 Ie=0.05", "Ek= must be a positive number"},
        {"X Ek=400 Ie=0.05", "\"Ek=400\" is not one of Vk=, Ie=, Rct="},
        {"X Vk=400", "Ie= (the exciting current limit at Vk in amps) is missing"},
        {"X Ie=0.05", "Vk= (the rated knee-point voltage in volts) is missing"},
        {"0.4 10VA", "an IEC measuring class is 0.1, 0.2, 0.2S, 0.5, 0.5S, 1, 3 or 5"},
        {"5P20 15VA Kr=5", "Kr= belongs to a low-remanence class (5PR, 10PR, PXR)"},
        {"5PR20 15VA Kr=x", "Kr= must be a percentage, 0 or more"},
        {"PX Ek=400 Ie=0.05 Kr=5", "\"Kr=5\" is not one of Ek=, Ie=, Rct="},
        {"0.2S", "the rated burden in VA is missing (as in 0.2S 15VA)"},
        {"0.5B0.5", "0.15, 0.15S, 0.3, 0.6 or 1.2"},
        {"0.3", "names its burden"},
        {"0.3B", "positive impedance"},
        {"0.3B0", "positive impedance"},
        // Transient classes name the figure they miss or cannot read.
        {"TPY", "Kssc= (the rated symmetrical short-circuit current factor) is missing"},
        {"TPY Kssc=20 Tp=100ms Ts=500ms C-O t'=50ms", "Rb= (the rated resistive burden in ohms)"},
        {"TPY Kssc=20 Ts=500ms C-O t'=50ms Rb=5", "Tp= (the primary time constant"},
        {"TPY Kssc=20 Tp=100ms C-O t'=50ms Rb=5", "Ts= (the secondary loop time constant"},
        {"TPX Kssc=20 Tp=100ms Rb=5", "the duty cycle is missing"},
        {"TPX Kssc=20 Tp=100ms C-O Rb=5", "t'= (the duration of the first fault"},
        {"TPX Kssc=20 Tp=100ms C-O-C-O t'=100 t''=40 Rb=5", "tfr= (the dead time"},
        {"TPX Kssc=20 Tp=100ms C-O-C-O t'=100 tfr=300 Rb=5", "t''= (the duration of the second"},
        {"TPX Kssc=20 Tp=100ms C-O t'=100 tfr=300 Rb=5", "tfr= and t''= belong to a C-O-C-O"},
        {"TPX Kssc=20 Tp=100ms t'=100 Rb=5", "belong to a duty cycle"},
        {"TPX Kssc=20 Tp=100ms C-O C-O t'=100 Rb=5", "the duty cycle is given twice"},
        {"TPX Kssc=20 Tp=100ms C-O t'=100 t'al=120 Rb=5", "t'al= must not be longer than t'="},
        {"TPX Kssc=20 Tp=100ms C-O t'=100 Rb=5 Vk=300", "\"Vk=300\" is not one of Kssc=, Tp="},
        {"TPX Kssc=20 Tp=100ms C-O t'=100 Rb=5 O", "\"O\" is not one of"},
        {"TPX Kssc=20 Kssc=10 Tp=100ms C-O t'=100 Rb=5", "Kssc= is given twice"},
        {"TPX Kssc=-2 Tp=100ms C-O t'=100 Rb=5", "Kssc= must be a positive number"},
        {"TPX Kssc=20 Tp=100h C-O t'=100 Rb=5", "Tp= must be a positive time"},
        {"TPX Kssc=20 Tp=0ms C-O t'=100 Rb=5", "Tp= must be a positive time"},
        {"TPX Kssc=20 Tp=100ms C-O t'=100 Rb=0", "Rb= must be a positive number of ohms"},
        {"TPX Kssc=20 Ktd=0.5 Rb=5", "Ktd= must be 1 or more"},
        {"TPY Kssc=20 Ktd=12 Rb=5 Kr=-1", "Kr= must be a percentage"},
        {"TPY Kssc=20 Ktd=12 Rb=5 f=55", "f= must be 50 or 60"},
        {"TPW Kssc=20", "not a class this assessment knows"},
    };
    for (const auto& c : cases) {
        const CtClassParse p = parseCtClass(c.text);
        EXPECT_FALSE(p.ctClass) << c.text;
        // rfind with position 0 can match only at the start, so a result of 0 means "begins with".
        // The text must be quoted as typed; for empty input the message begins with CT class "":
        // and then the reason.
        EXPECT_EQ(p.error.rfind("CT class \"" + std::string(c.text) + "\": ", 0), 0u)
            << c.text << " -> " << p.error;
        EXPECT_NE(p.error.find(c.says), std::string::npos) << c.text << " -> " << p.error;
    }
}

// An unset tolerance is worked out from the class at each call, so changing the class from C400 to
// PX moves the ratio figure from 1.0 to 0.25 with nothing else touched. Once set, the rating's own
// figure wins: 0.5 replaces 0.25.
TEST(CtRating, TolerancesDefaultByClassAndFollowTheSetting) {
    CtRating r;
    r.ctClass = *parseCtClass("C400").ctClass;
    EXPECT_EQ(r.ratioTolerance(), 1.0);
    EXPECT_EQ(r.kneeTolerance(), 10.0);
    r.ctClass = *parseCtClass("PX Ek=400 Ie=0.05").ctClass;
    EXPECT_EQ(r.ratioTolerance(), 0.25);
    r.ratioTolerancePercent = 0.5;
    r.kneeTolerancePercent = 20;
    EXPECT_EQ(r.ratioTolerance(), 0.5);
    EXPECT_EQ(r.kneeTolerance(), 20.0);
}

TEST(CtRating, SettingsFromKeyValueWords) {
    CtRating r;
    // Keys are read in either case (KNEETOL), and so is the conductor's value. Each rct.<tap> word
    // fills its own entry, so the two taps don't overwrite each other.
    for (const char* word : {"class=C400", "fulltap=X1-X5", "rct.X1-X5=0.30", "rct.X1-X3=0.15",
                             "ratiotol=1.5", "KNEETOL=20", "isn=1", "rcttemp=20", "conductor=al"})
        EXPECT_EQ(setRatingField(r, word), "") << word;
    EXPECT_EQ(r.ctClass.text, "C400");
    EXPECT_EQ(r.fullTap, "X1-X5");
    EXPECT_EQ(r.rctOhms.at("X1-X5"), 0.30);
    EXPECT_EQ(r.rctOhms.at("X1-X3"), 0.15);
    EXPECT_EQ(r.ratioTolerancePercent, 1.5);
    EXPECT_EQ(r.kneeTolerancePercent, 20.0);
    EXPECT_EQ(r.ratedSecondaryAmps, 1.0);
    EXPECT_EQ(r.rctTempC, 20.0);
    EXPECT_EQ(r.conductor, Conductor::Aluminium);

    // Empty values unset; refused words leave the rating as it was.
    EXPECT_EQ(setRatingField(r, "rct.X1-X3="), "");
    EXPECT_EQ(setRatingField(r, "ratiotol="), "");
    // Unsetting removes the map entry rather than leaving a 0, which would read as a winding
    // without resistance. X1-X5 keeps its 0.30 for the refusals below.
    EXPECT_EQ(r.rctOhms.count("X1-X3"), 0u);
    EXPECT_FALSE(r.ratioTolerancePercent);

    // Taken after the unsetting, so it holds the one Rct entry and the values that the refused
    // words try to replace.
    const CtRating before = r;
    const struct {
        const char* word;
        const char* says;
    } refused[] = {
        {"class=C4x", "CT class \"C4x\""},
        {"fulltap=X1-X9", "\"fulltap=X1-X9\": the full-winding tap \"X1-X9\" is not a tap name"},
        {"rct.X9=0.3", "not a tap name"},
        {"rct.X1-X5=-0.1", "Rct of X1-X5 must be a number of ohms, 0 or more"},
        {"rct.X1-X5=0,3", "Rct must be a number of ohms"},
        {"kneetol=0", "knee-per-turn tolerance must be a positive percentage"},
        {"isn=abc", "not a number"},
        {"conductor=Fe", "the conductor is Cu (copper) or Al (aluminium)"},
        // The winding cannot be colder than the point where aluminium's resistance vanishes.
        {"rcttemp=-225", "the winding temperature must be a number of deg C above -225"},
        {"rcttemp=hot", "not a number"},
        {"burden=3", "unknown setting"},
        {"class", "expected key=value"},
    };
    // The words all go to the same rating, and the fields are compared once at the end. A refused
    // word that still wrote its value, such as 0 for kneetol, would show up there.
    for (const auto& c : refused) {
        const std::string msg = setRatingField(r, c.word);
        EXPECT_NE(msg.find(c.says), std::string::npos) << c.word << " -> " << msg;
    }
    EXPECT_EQ(r.ctClass.text, before.ctClass.text);
    // Comparing whole maps catches both an added key (X9) and a changed value (-0.1 in place of
    // 0.30).
    EXPECT_EQ(r.rctOhms, before.rctOhms);
    EXPECT_EQ(r.kneeTolerancePercent, before.kneeTolerancePercent);
    EXPECT_EQ(r.ratedSecondaryAmps, before.ratedSecondaryAmps);
    EXPECT_EQ(r.rctTempC, before.rctTempC);

    // An empty temperature unsets it; an empty conductor is copper again.
    EXPECT_EQ(setRatingField(r, "rcttemp="), "");
    // The conductor was set to aluminium above, so finding copper afterwards shows a real reset
    // and not just the starting value.
    EXPECT_EQ(setRatingField(r, "conductor="), "");
    EXPECT_FALSE(r.rctTempC);
    EXPECT_EQ(r.conductor, Conductor::Copper);
}

// Blanks around the number and an exponent are fine, but the whole text must be used up. Reading
// only the leading part would turn "0,30" into 0 and "30V" into 30. The refusals test for an empty
// optional, which is different from a parsed 0.
TEST(ParseRatingNumber, OnlyWholeCNumbers) {
    EXPECT_EQ(parseRatingNumber(" 0.30 "), 0.30);
    EXPECT_EQ(parseRatingNumber("1e3"), 1000.0);
    EXPECT_FALSE(parseRatingNumber("0,30"));
    EXPECT_FALSE(parseRatingNumber("30V"));
    EXPECT_FALSE(parseRatingNumber("inf"));
    EXPECT_FALSE(parseRatingNumber(""));
}

} // namespace
} // namespace lumo

namespace lumo {
namespace {

// Low remanence is a flag on the ordinary kinds, not a kind of its own: 5PR stays P and PXR stays
// PX.
TEST(ParseCtClass, LowRemanenceClassesKeepTheirKr) {
    const struct {
        const char* text;
        CtClassKind kind;
        // Kr may be left out, and must then stay empty instead of becoming 0. Two empty optionals
        // compare equal, so the 5PR20 row checks just that.
        std::optional<double> kr;
        double alfOrEk;
    } cases[] = {
        {"5PR20 15VA", CtClassKind::P, std::nullopt, 20},
        {"10PR10 30 VA kr=5", CtClassKind::P, 5.0, 10},
        {"PXR Ek=400 Ie=0.05 Kr=8", CtClassKind::PX, 8.0, 400},
    };
    for (const auto& c : cases) {
        const CtClassParse p = parseCtClass(c.text);
        ASSERT_TRUE(p.ctClass) << c.text << ": " << p.error;
        EXPECT_EQ(p.ctClass->kind, c.kind) << c.text;
        EXPECT_TRUE(p.ctClass->lowRemanence) << c.text;
        EXPECT_EQ(p.ctClass->kr, c.kr) << c.text;
        // One column serves both kinds: the P rows compare the accuracy limit factor (20 for
        // 5PR20), the PXR row its Ek of 400.
        EXPECT_EQ(c.kind == CtClassKind::P ? p.ctClass->alf : p.ctClass->ek, c.alfOrEk) << c.text;
    }
    // The same class without the R, so a flag that was always set would fail.
    EXPECT_FALSE(parseCtClass("5P20 15VA").ctClass->lowRemanence);
}

} // namespace
} // namespace lumo
