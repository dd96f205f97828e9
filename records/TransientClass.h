#pragma once
// Reads the text of an IEC transient class, TPX, TPY or TPZ, for parseCtClass
// (records/CtRating.h):
//   "TPY Kssc=20 Tp=100ms Ts=500ms C-O t'=50ms Rb=5"
//   "TPX Kssc=15 Tp=80ms C-O-C-O t'=100ms tfr=300ms t''=40ms Rb=7.5 f=60"
//   "TPZ Kssc=25 Tp=120ms Ts=60ms Rb=2 Kr=4"
//   "TPY Kssc=20 Ktd=12 Ts=400ms Rb=5"
// Words in any order, keys in either case: Kssc, Tp, Ts, Rb (ohms), Ktd (instead of computing it
// from Tp, Ts and the duty cycle), Kr (percent), f (50 or 60 Hz; else the record's), the duty
// cycle C-O with t' [t'al] or C-O-C-O with t' [t'al] tfr t'' [t''al] (t1, t1al, t2, t2al read
// too). Times in milliseconds, or with a unit: "100ms", "0.1s".

#include "records/CtRating.h"

#include <string_view>
#include <vector>

namespace lumo {

// `text` trimmed and split into `words`, the first of which is TPX, TPY or TPZ. Refusals name
// what was expected, in parseCtClass's form: "CT class \"TPY Tp=100\": Kssc= ... is missing."
CtClassParse parseTransientClass(std::string_view text, const std::vector<std::string_view>& words);

// True when the first word of a class text names a transient class.
bool isTransientClassWord(std::string_view firstWordUpper);

} // namespace lumo
