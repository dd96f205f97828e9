#pragma once
// The transient dimensioning factor Ktd of a TPX, TPY or TPZ class (IEC 61869-2, annex 2B) and
// the e.m.f. it asks of the core: how far the flux of an offset fault current, its decaying
// d.c. part on top of the a.c. peak, rises above that of the symmetrical current alone.
//
// Every factor is the worst case of the envelope, the a.c. flux at its peak at every instant
// (annex 2B's simplified forms): with ω = 2πf and K(t) = ωTpTs/(Tp − Ts)(e^(−t/Tp) − e^(−t/Ts)),
// the d.c. flux of one energisation t after its start,
//   Ktf(t) = K(t) + 1                                          (TPY, TPZ; TPX when Ts is given)
//   Ktf(t) = ωTp(1 − e^(−t/Tp)) + 1                            (TPX: the limit Ts → ∞)
// C-O:     Ktd = the largest Ktf over the time to accuracy limit t'al, which is Ktf(t'al) while
//          t'al is short of the peak of K at tmax = TpTs/(Tp − Ts) ln(Tp/Ts), Ktf(tmax) beyond.
// C-O-C-O: the flux of the first fault at its end, Ktf(t'), decays with Ts through the dead time
//          and the second fault: Ktd = the largest over t <= t''al of
//          Ktf(t') e^(−(tfr + t)/Ts) + Ktf(t), and at least the first fault's own C-O factor.
// TPZ:     judged on the a.c. component whatever the cycle: the largest Ktf of one fault over
//          all t, ωTs (Tp/Ts)^(Ts/(Ts − Tp)) + 1, which is ωTs + 1 as Tp grows without bound.
// Times in seconds, frequency in hertz.

#include "records/CtRating.h"

#include <string>

namespace lumo {

// The d.c. flux factor K(t) of one energisation (ts unset: the TPX limit Ts → ∞).
double transientDcFactor(double omega, double tp, std::optional<double> ts, double t);

// The time at which K peaks; unset when it rises for ever (Ts → ∞).
std::optional<double> transientPeakTime(double tp, std::optional<double> ts);

struct TransientDimensioning {
    double ktd = 0;
    bool given = false; // from the class text, not computed
    // What was computed: "C-O, Ktf(t'al = 50 ms)", "a.c. component, Ktf(tmax = 76.6 ms)".
    std::string formula;
    std::string problem; // why it cannot be computed; ktd is 0 then
};

// Ktd of the rating at `frequency` hertz: the given one, or computed by the forms above.
TransientDimensioning transientDimensioning(const TransientRating& rating, double frequency);

// Eal = Kssc x Ktd x (Rct + Rb) x Isr: the rated equivalent limiting secondary e.m.f., volts.
double transientLimitingEmf(double kssc, double ktd, double rctOhms, double rbOhms, double isr);

} // namespace lumo
