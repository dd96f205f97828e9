#include "records/CtRating.h"
#include "records/TransientFactor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace lumo {
namespace {

const TransientRating& transientOf(const CtClassParse& p) {
    static const TransientRating none;
    if (!p.ctClass) {
        ADD_FAILURE() << p.error;
        return none;
    }
    EXPECT_EQ(p.ctClass->kind, CtClassKind::Transient);
    return p.ctClass->transient;
}

// Ktd worked by hand from the envelope forms, ω = 2πf:
//   ωTp(1 − e^(−t'/Tp)) + 1 without a gap, ωTpTs/(Tp − Ts)(e^(−t/Tp) − e^(−t/Ts)) + 1 with one.
TEST(TransientFactor, KtdOfEachDutyCycleAgainstHandWorkedFigures) {
    const struct {
        const char* cls;
        double frequency;
        double ktd;
        const char* why;
    } cases[] = {
        // 100π x 0.1 x (1 − e^−1) + 1 = 31.416 x 0.63212 + 1
        {"TPX Kssc=20 Tp=100ms C-O t'=100ms Rb=5", 50, 20.8587, "TPX, Tp = 100 ms at 50 Hz"},
        // 120π x 0.1 x (1 − e^−0.4) + 1 = 37.699 x 0.32968 + 1; the frequency from the class
        {"TPX Kssc=20 Tp=0.1s C-O t'=40 Rb=5 f=60", 50, 13.4286, "60 Hz from the class"},
        // 100π x 0.05 / −0.4 x (e^−0.5 − e^−0.1) + 1 = −39.270 x −0.29831 + 1 (t'al < tmax 201 ms)
        {"TPY Kssc=20 Tp=100ms Ts=500ms C-O t'=80ms t'al=50ms Rb=5", 50, 12.7145, "at t'al"},
        // tmax = 0.05 x 0.2 / −0.15 x ln 0.25 = 92.4 ms < t' = 200 ms: ωTs x 0.25^(4/3) + 1
        {"TPY Kssc=20 Tp=50ms Ts=200ms C-O t'=200ms Rb=5", 50, 10.8954, "the peak before t'al"},
        // Ktf(t') = 18.7049; x e^−(0.3 + 0.04)/0.5 = 0.50662 -> 9.4763; + Ktf(40 ms) = 10.9273
        {"TPY Kssc=20 Tp=100ms Ts=500ms C-O-C-O t'=100ms tfr=300ms t''=40ms Rb=5", 50, 20.4035,
         "C-O-C-O"},
        // No gap, nothing decays in the dead time: 20.8587 + (31.416 x (1 − e^−0.4) + 1)
        {"TPX Kssc=20 Tp=100ms C-O-C-O t1=100 tfr=300 t2=40 Rb=5", 50, 32.2159, "TPX C-O-C-O"},
        // tmax = 0.006 / 0.04 x ln(5/3) = 76.6 ms: ωTs (5/3)^−1.5 + 1 = 18.850 x 0.46476 + 1
        {"TPZ Kssc=20 Tp=100ms Ts=60ms Rb=2", 50, 9.7605, "TPZ, a.c. component"},
        // Tp = Ts = T: the limit ωt e^(−t/T) + 1 = 15.708 x 0.60653 + 1
        {"TPY Kssc=20 Tp=100ms Ts=100ms C-O t'=50ms Rb=5", 50, 10.5274, "Tp equal to Ts"},
        {"TPY Kssc=20 Ktd=12 Ts=400ms Rb=5", 50, 12, "given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const TransientRating& r = transientOf(parseCtClass(c.cls));
        const TransientDimensioning d = transientDimensioning(r, r.frequency.value_or(c.frequency));
        EXPECT_EQ(d.problem, "");
        EXPECT_NEAR(d.ktd, c.ktd, 1e-4) << d.formula;
    }
    // Eal = Kssc x Ktd x (Rct + Rb) x Isr = 20 x 12.714 x (0.365 + 5) x 5
    EXPECT_NEAR(transientLimitingEmf(20, 12.714, 0.365, 5, 5), 6821.061, 1e-6);
}

TEST(TransientFactor, AGapSlightlyOffTheTimeConstantMeetsTheLimitOfEqualOnes) {
    const double omega = 2 * std::acos(-1.0) * 50;
    EXPECT_NEAR(transientDcFactor(omega, 0.1, 0.1, 0.05),
                transientDcFactor(omega, 0.1, 0.1000001, 0.05), 1e-5);
    // A very long Ts tends to the TPX form.
    EXPECT_NEAR(transientDcFactor(omega, 0.1, 1e4, 0.1),
                transientDcFactor(omega, 0.1, std::nullopt, 0.1), 1e-3);
}

TEST(TransientClass, ReadsTheFiguresInAnyOrderAndUnit) {
    const TransientRating& r = transientOf(
        parseCtClass("tpy rb=7.5ohm C-O-C-O T''=40ms tfr=0.3s t'=100 t''al=30ms Kssc=25 "
                     "ts=0.5s TP=100ms Kr=4% f=60Hz"));
    EXPECT_EQ(r.letter, TransientLetter::Y);
    EXPECT_EQ(r.kssc, 25);
    EXPECT_EQ(r.rb, 7.5);
    EXPECT_NEAR(*r.tp, 0.1, 1e-12);
    EXPECT_NEAR(*r.ts, 0.5, 1e-12);
    EXPECT_EQ(r.duty.kind, DutyCycle::Kind::COCO);
    EXPECT_NEAR(r.duty.t1, 0.1, 1e-12);
    EXPECT_NEAR(r.duty.t1al, 0.1, 1e-12); // t'al: the whole first fault when not given
    EXPECT_NEAR(r.duty.tfr, 0.3, 1e-12);
    EXPECT_NEAR(r.duty.t2al, 0.03, 1e-12);
    EXPECT_EQ(r.frequency, 60);
    EXPECT_EQ(parseCtClass("TPY Kssc=20 Ktd=12 Ts=400ms Rb=5 Kr=4").ctClass->kr, 4);
    // TPX needs no Ts, TPZ no duty cycle, and a given Ktd neither.
    EXPECT_TRUE(parseCtClass("TPX Kssc=20 Tp=100ms C-O t'=100ms Rb=5").ctClass);
    EXPECT_TRUE(parseCtClass("TPZ Kssc=20 Tp=100ms Ts=60ms Rb=2").ctClass);
    EXPECT_TRUE(parseCtClass("TPZ Kssc=20 Ktd=10 Rb=2").ctClass);
}

// A rating kept as words reads back the same class.
TEST(TransientClass, RoundTripsThroughTheRatingWords) {
    CtRating r;
    ASSERT_EQ(setRatingField(r, "class=TPY Kssc=20 Tp=100ms Ts=500ms C-O t'=50ms Rb=5"), "");
    std::string error;
    const auto back = ratingFromWords(ratingWords(r), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->ctClass.text, "TPY Kssc=20 Tp=100ms Ts=500ms C-O t'=50ms Rb=5");
    EXPECT_EQ(back->ctClass.transient.kssc, 20);
}

} // namespace
} // namespace lumo
