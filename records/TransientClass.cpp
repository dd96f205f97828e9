/*
 * Turns the words of a TPX, TPY or TPZ class text into a CtClass, or into a refusal that quotes
 * the text and says what is wrong. One pass over the words fills optional slots, checking each
 * value by its unit and stopping at the first problem. Because the words may come in any order,
 * the rules that tie values together run only after that pass, and the rating is filled in once
 * they hold. Times are kept in seconds.
 */
#include "records/TransientClass.h"

#include <optional>
#include <string>

namespace lumo {
namespace {

// Changes ASCII letters only and keeps the length, so a position or suffix length found in the
// result also fits the original text.
std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The number before `suffix` (any case), or the whole text without it.
std::optional<double> numberBefore(std::string_view value, std::string_view suffix) {
    const std::string up = upper(value);
    // The suffix must be given in upper case, since it is compared with the upper-cased copy:
    // "7.5ohm" matches "OHM" and leaves "7.5". A value that is nothing but the suffix is not cut.
    if (up.size() > suffix.size() &&
        up.compare(up.size() - suffix.size(), suffix.size(), suffix) == 0)
        value.remove_suffix(suffix.size());
    return parseRatingNumber(value);
}

// "100ms", "0.1s" or "100" (milliseconds), in seconds; nullopt unless positive.
std::optional<double> positiveTime(std::string_view value) {
    const std::string up = upper(value);
    std::optional<double> v;
    // MS has to be tested before S, because "100ms" ends in S too and would otherwise be cut to
    // "100m".
    if (up.size() > 2 && up.compare(up.size() - 2, 2, "MS") == 0)
        v = parseRatingNumber(value.substr(0, value.size() - 2));
    else if (up.size() > 1 && up.back() == 'S') {
        v = parseRatingNumber(value.substr(0, value.size() - 1));
        // Brings seconds to milliseconds so that all three forms share the division at the end:
        // "0.1s" becomes 100, then 0.1 again.
        if (v) *v *= 1000;
    } else
        v = parseRatingNumber(value);
    // Written as !(x > 0) so that a NaN is refused along with zero and negatives.
    if (!v || !(*v > 0)) return std::nullopt;
    return *v / 1000;
}

// Keeps only a view of the text and a reference to the words, so both must outlive the reader. The
// word list must not be empty, as read() takes its first element unchecked.
class TransientReader {
  public:
    TransientReader(std::string_view text, const std::vector<std::string_view>& words)
        : text_(text), words_(words) {}

    CtClassParse read() {
        TransientRating r;
        const std::string first = upper(words_.front());
        // Anything but TPX and TPY falls through to Z, so the caller must already have checked the
        // first word, as isTransientClassWord does.
        r.letter = first == "TPX"   ? TransientLetter::X
                   : first == "TPY" ? TransientLetter::Y
                                    : TransientLetter::Z;
        std::optional<double> kssc, rb, kr, t1, t1al, tfr, t2, t2al;
        bool cycleWord = false;
        for (std::size_t i = 1; i < words_.size(); ++i) {
            const std::string_view w = words_[i];
            const std::string up = upper(w);
            if (up == "C-O" || up == "C-O-C-O") {
                // One flag covers both cycle words, so C-O followed by C-O-C-O is refused just as
                // a repeated C-O is.
                if (cycleWord) return refuse("the duty cycle is given twice");
                cycleWord = true;
                r.duty.kind = up == "C-O" ? DutyCycle::Kind::CO : DutyCycle::Kind::COCO;
                continue;
            }
            const auto eq = w.find('=');
            if (eq == std::string_view::npos)
                return refuse("\"" + std::string(w) + "\" is not one of " + kExpected);
            const std::string key = upper(w.substr(0, eq));
            // Keeps the spelling the user typed for the refusals, while the upper-cased key is
            // used for matching.
            const std::string name(w.substr(0, eq));
            const std::string_view value = w.substr(eq + 1);
            // Points at the optional the key fills, either a local or a field of the rating, so
            // the duplicate check and the parsing below are written once. Two spellings of a key
            // share a slot: t'=100ms with t1=100ms counts as given twice.
            std::optional<double>* slot = nullptr;
            enum class Unit { Factor, Time, Ohms, Percent, Hertz } unit = Unit::Factor;
            if (key == "KSSC") {
                slot = &kssc;
            } else if (key == "KTD") {
                slot = &r.ktd;
            } else if (key == "RB") {
                slot = &rb, unit = Unit::Ohms;
            } else if (key == "KR") {
                slot = &kr, unit = Unit::Percent;
            } else if (key == "F") {
                slot = &r.frequency, unit = Unit::Hertz;
            } else if (key == "TP") {
                slot = &r.tp, unit = Unit::Time;
            } else if (key == "TS") {
                slot = &r.ts, unit = Unit::Time;
            } else if (key == "T'" || key == "T1") {
                slot = &t1, unit = Unit::Time;
            } else if (key == "T'AL" || key == "T1AL") {
                slot = &t1al, unit = Unit::Time;
            } else if (key == "TFR") {
                slot = &tfr, unit = Unit::Time;
            } else if (key == "T''" || key == "T2") {
                slot = &t2, unit = Unit::Time;
            } else if (key == "T''AL" || key == "T2AL") {
                slot = &t2al, unit = Unit::Time;
            } else {
                return refuse("\"" + std::string(w) + "\" is not one of " + kExpected);
            }
            if (*slot) return refuse(name + "= is given twice");
            switch (unit) {
            case Unit::Factor:
                *slot = parseRatingNumber(value);
                if (!*slot || !(**slot > 0)) return refuse(name + "= must be a positive number");
                if (key == "KTD" && **slot < 1)
                    return refuse("Ktd= must be 1 or more (the d.c. flux only adds to the a.c.)");
                break;
            case Unit::Time:
                *slot = positiveTime(value);
                if (!*slot)
                    return refuse(name +
                                  "= must be a positive time (as 100ms, 0.1s or 100, in ms)");
                break;
            case Unit::Ohms:
                *slot = numberBefore(value, "OHM");
                if (!*slot || !(**slot > 0))
                    return refuse(name + "= must be a positive number of ohms");
                break;
            case Unit::Percent:
                *slot = numberBefore(value, "%");
                // Zero is accepted here, unlike for the other units.
                if (!*slot || !(**slot >= 0)) return refuse("Kr= must be a percentage, 0 or more");
                break;
            case Unit::Hertz:
                *slot = numberBefore(value, "HZ");
                if (!*slot || (**slot != 50 && **slot != 60))
                    return refuse("f= must be 50 or 60 (Hz)");
                break;
            }
        }
        if (!kssc)
            return refuse("Kssc= (the rated symmetrical short-circuit current factor) is missing");
        if (!rb) return refuse("Rb= (the rated resistive burden in ohms) is missing");

        // The duty cycle's times belong to its kind.
        const DutyCycle::Kind kind = r.duty.kind;
        // From here on the checks guarantee that C-O has t' and no tfr or t'', and that C-O-C-O
        // has t', tfr and t''.
        if ((t1 || t1al || tfr || t2 || t2al) && kind == DutyCycle::Kind::None)
            return refuse("the times t', tfr, t'' belong to a duty cycle: write C-O or C-O-C-O "
                          "before them");
        if (kind == DutyCycle::Kind::CO && (tfr || t2 || t2al))
            return refuse("tfr= and t''= belong to a C-O-C-O cycle; C-O takes t'= and t'al=");
        if (kind != DutyCycle::Kind::None && !t1)
            return refuse("t'= (the duration of the first fault, as t'=100ms) is missing");
        if (kind == DutyCycle::Kind::COCO && !tfr)
            return refuse("tfr= (the dead time before reclosing, as tfr=300ms) is missing");
        if (kind == DutyCycle::Kind::COCO && !t2)
            return refuse("t''= (the duration of the second fault, as t''=40ms) is missing");
        if (t1 && t1al && *t1al > *t1) return refuse("t'al= must not be longer than t'=");
        if (t2 && t2al && *t2al > *t2) return refuse("t''al= must not be longer than t''=");

        // A given Ktd makes Tp, Ts and the duty cycle optional, because transientDimensioning then
        // returns it without computing.
        if (!r.ktd) {
            const std::string orKtd = ", or give Ktd=";
            if (!r.tp)
                return refuse("Tp= (the primary time constant, as Tp=100ms) is missing" + orKtd);
            // TPX may omit Ts, as transientDcFactor has a form for it without one; TPZ needs it
            // for the peak time its factor is taken at.
            if (!r.ts && r.letter != TransientLetter::X)
                return refuse("Ts= (the secondary loop time constant, as Ts=500ms) is missing" +
                              orKtd);
            // TPZ is let through without a cycle because its factor is computed before the cycle
            // is looked at.
            if (kind == DutyCycle::Kind::None && r.letter != TransientLetter::Z)
                return refuse("the duty cycle is missing (C-O t'=100ms, or C-O-C-O t'=100ms "
                              "tfr=300ms t''=40ms)" +
                              orKtd);
        }
        r.kssc = *kssc;
        r.rb = *rb;
        if (t1) {
            r.duty.t1 = *t1;
            // Without t'al the accuracy limit is the whole fault: C-O t'=100ms gives 0.1 for both.
            r.duty.t1al = t1al.value_or(*t1);
        }
        // A t'' that got this far belongs to C-O-C-O, so tfr is set as well and can be
        // dereferenced.
        if (t2) {
            r.duty.tfr = *tfr;
            r.duty.t2 = *t2;
            r.duty.t2al = t2al.value_or(*t2);
        }
        CtClass c;
        c.kind = CtClassKind::Transient;
        c.text = std::string(text_);
        c.kr = kr;
        c.lowRemanence = r.letter != TransientLetter::X;
        c.transient = r;
        return {std::move(c), {}};
    }

  private:
    static constexpr const char* kExpected =
        "Kssc=, Tp=, Ts=, Rb=, Ktd=, Kr=, f=, C-O or C-O-C-O with t'=, t'al=, tfr=, t''=, t''al=";

    // Leaves the class unset and adds the closing full stop, so the problem texts passed in end
    // without one.
    CtClassParse refuse(const std::string& problem) const {
        return {std::nullopt, "CT class \"" + std::string(text_) + "\": " + problem + "."};
    }

    std::string_view text_;
    const std::vector<std::string_view>& words_;
};

} // namespace

// The comparison is exact, so the caller must upper-case the word first; "tpx" gives false.
bool isTransientClassWord(std::string_view firstWordUpper) {
    return firstWordUpper == "TPX" || firstWordUpper == "TPY" || firstWordUpper == "TPZ";
}

CtClassParse parseTransientClass(std::string_view text,
                                 const std::vector<std::string_view>& words) {
    return TransientReader(text, words).read();
}

} // namespace lumo
