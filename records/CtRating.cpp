/*
 * Turns the key=value words of a nameplate rating into a CtRating and back, with bad input
 * answered by a message. A class text goes through ClassReader, which picks a reader by the first
 * word. setRatingField applies one word to a copy of the rating, has ratingProblem check the whole
 * copy and only then replaces the caller's. ratingFromWords repeats that from a default rating,
 * and ratingWords writes the words for it to read again. Both directions meet in
 * parseRatingNumber, which ratingNumberText uses to prove that its text reads back as the same
 * number.
 */
#include "records/CtRating.h"

#include "core/CFormat.h"
#include "records/RctReference.h"
#include "records/TapNames.h"
#include "records/TransientClass.h"

#include <array>
#include <charconv>
#include <cmath>
#include <vector>

namespace lumo {
namespace {

// A no-break space is not among these, so one next to a class text stays part of it and the text
// is refused.
constexpr std::string_view kBlanks = " \t\r\n";

// Returns a view into the argument's own characters, valid only while that text lives. Text of
// nothing but blanks gives an empty view.
std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

// Changes a-z only, whatever the locale, so the bytes of a UTF-8 letter pass through and the text
// keeps its length.
char upperChar(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = upperChar(c);
    return out;
}

// Zero is refused like a negative number, so a caller that gets a value may use it without a
// further range check.
std::optional<double> positiveNumber(std::string_view text) {
    const auto v = parseRatingNumber(text);
    if (!v || *v <= 0) return std::nullopt;
    return v;
}

// The name must come back unchanged from the trip to a code and back, so only the exact spelling
// of a tap passes.
bool isTapName(std::string_view name) {
    return !name.empty() && tapName(tapCode(name)) == name;
}

constexpr const char* kClassForms =
    "C400, K400, T200, 5P20 15VA, 10P10 30VA, PX Ek=400 Ie=0.05 Rct=0.6, X Vk=400 Ie=0.05 "
    "Rct=0.6, 0.2S 15VA, 0.3B0.5 or TPY Kssc=20 Tp=100ms Ts=500ms C-O t'=50ms Rb=5";

// The IEEE metering classes, in percent; "0.15S" is 0.15 over an extended range.
constexpr std::array<std::string_view, 5> kMeteringClasses = {"0.15", "0.15S", "0.3", "0.6", "1.2"};
// The IEC measuring classes; an S class keeps its limits down to 1 % of rated current.
constexpr std::array<std::string_view, 8> kMeasuringClasses = {"0.1",  "0.2", "0.2S", "0.5",
                                                               "0.5S", "1",   "3",    "5"};

// Holds a view of the caller's text, so a reader must not outlive it; an accepted class carries
// its own copy. Words are matched in upper case, while messages and the class name keep the typed
// spelling.
class ClassReader {
  public:
    explicit ClassReader(std::string_view text) : text_(trimmed(text)), up_(upper(text_)) {}

    // The first word decides the reader. A protective class and a measuring class both begin with
    // a digit, so the test for digits followed by P has to come before the one for a leading
    // digit.
    CtClassParse read() {
        if (text_.empty())
            return refuse("no class given; write one such as " + std::string(kClassForms));
        const auto w = blankSeparatedWords(text_);
        const std::string first = upper(w.front());
        if (first == "PX" || first == "PXR") return readPx(w, "EK", CtClassKind::PX);
        if (first == "X") return readPx(w, "VK", CtClassKind::X);
        if (isTransientClassWord(first)) return parseTransientClass(text_, w);
        // The second character must be a digit, a point or a minus. "C-400" therefore gets the
        // message about a positive voltage, while a word such as "CLASS" falls through to the
        // general refusal.
        if (w.size() == 1 && (first[0] == 'C' || first[0] == 'K' || first[0] == 'T') &&
            first.size() > 1 && first.find_first_of("0123456789.-") == 1)
            return readRelaying(first);
        // P must be the first character that is not a digit and must not lead the word: "10P10"
        // has it at index 2 and passes, "PX" has it at index 0 and does not.
        if (const auto p = first.find('P');
            p != std::string::npos && p > 0 && first.find_first_not_of("0123456789") == p)
            return readProtective(w, first, p);
        if (first[0] >= '0' && first[0] <= '9') {
            // The whole text is searched, not just the first word, because the burden may stand
            // apart: "0.3 B-0.5" has its B in the second word. "15VA" holds neither letter, so
            // "0.2S 15VA" goes to the measuring reader.
            if (up_.find_first_of("BE") == std::string::npos) return readMeasuring(w, first);
            return readMetering();
        }
        return refuse("not a class this assessment knows; write one such as " +
                      std::string(kClassForms));
    }

  private:
    CtClassParse refuse(const std::string& problem) const {
        return {std::nullopt, "CT class \"" + std::string(text_) + "\": " + problem + "."};
    }
    // The text set here is also what ratingFromWords looks at to tell whether a class was given,
    // so it must not be left empty.
    CtClassParse accept(CtClass c) const {
        c.text = std::string(text_);
        return {std::move(c), {}};
    }

    CtClassParse readRelaying(const std::string& word) const {
        // An exponent is a number too: "K1e3" is rated 1000 V.
        const auto v = positiveNumber(std::string_view(word).substr(1));
        if (!v) return refuse("the voltage rating must be a positive number of volts");
        CtClass c;
        c.kind = word[0] == 'C' ? CtClassKind::C : word[0] == 'K' ? CtClassKind::K : CtClassKind::T;
        c.voltage = *v;
        return accept(c);
    }

    CtClassParse readProtective(const std::vector<std::string_view>& w, const std::string& first,
                                std::size_t p) const {
        const std::string_view accuracy = std::string_view(first).substr(0, p);
        if (accuracy != "5" && accuracy != "10")
            return refuse("a protective class is 5P or 10P (PX is written \"PX Ek=... Ie=...\")");
        // 5PR, 10PR: low remanence.
        const bool pr = first.size() > p + 1 && first[p + 1] == 'R';
        // The factor starts after P or PR. In "5PR20" P is at index 1, so the number is read from
        // index 3 and gives 20; in "5P20" it is read from index 2.
        const auto alf = positiveNumber(std::string_view(first).substr(p + (pr ? 2 : 1)));
        if (!alf) return refuse("the accuracy limit factor after P must be a positive number");
        // The burden: "15VA" or "15 VA"; a PR class may give its remanence factor, "Kr=5".
        std::string burden;
        std::optional<double> kr;
        // Counts the words that were joined into the burden, since the joined text no longer shows
        // how many there were.
        std::size_t burdenWords = 0;
        for (std::size_t i = 1; i < w.size(); ++i) {
            const std::string word = upper(w[i]);
            if (word.rfind("KR=", 0) == 0) {
                if (!pr) return refuse("Kr= belongs to a low-remanence class (5PR, 10PR, PXR)");
                kr = parseRatingNumber(std::string_view(word).substr(3));
                if (!kr || *kr < 0) return refuse("Kr= must be a percentage, 0 or more");
                continue;
            }
            burden += word;
            ++burdenWords;
        }
        // The size test comes first because size() - 2 would wrap around on a shorter text. It
        // also makes a bare "VA" count as a missing burden.
        if (burden.size() < 3 || burden.compare(burden.size() - 2, 2, "VA") != 0)
            return refuse("the rated burden in VA is missing (as in 5P20 15VA)");
        const auto va = positiveNumber(std::string_view(burden).substr(0, burden.size() - 2));
        // "15 VA" is two words and passes. "1 5 VA" is three and is refused, as joining would
        // otherwise read it as 15 VA.
        if (!va || burdenWords > 2)
            return refuse("the rated burden must be a positive number of VA");
        CtClass c;
        c.kind = CtClassKind::P;
        c.lowRemanence = pr;
        c.kr = kr;
        c.compositePercent = accuracy == "5" ? 5 : 10;
        c.alf = *alf;
        c.va = *va;
        return accept(c);
    }

    // PX and X: the rated knee (Ek= or Vk=), the exciting current limit there, the rated Rct.
    CtClassParse readPx(const std::vector<std::string_view>& w, const std::string& kneeKey,
                        CtClassKind kind) const {
        // Both classes share this reader and differ in the name of the knee: "X Ek=400" is
        // refused, because X knows only Vk. Either value ends up in CtClass::ek.
        const std::string knee = kneeKey == "EK" ? "Ek" : "Vk";
        const bool pxr = upper(w.front()) == "PXR";
        std::optional<double> ek, ie, rct, kr;
        for (std::size_t i = 1; i < w.size(); ++i) {
            const auto eq = w[i].find('=');
            const std::string key = upper(w[i].substr(0, eq));
            // Points at the variable the key fills, or is null for an unknown key. Kr has a slot
            // for PXR only, so a plain PX refuses it like any other unknown word.
            std::optional<double>* slot = key == kneeKey         ? &ek
                                          : key == "IE"          ? &ie
                                          : key == "RCT"         ? &rct
                                          : (pxr && key == "KR") ? &kr
                                                                 : nullptr;
            // A word without "=" is taken whole as the key above, so even a bare "Ie", which finds
            // a slot, has to be refused here before its value is read.
            if (eq == std::string_view::npos || !slot)
                return refuse("\"" + std::string(w[i]) + "\" is not one of " + knee +
                              "=, Ie=, Rct=");
            // A filled slot means the key has been seen before. This must be tested before the
            // assignment below, which would overwrite the first value.
            if (*slot) return refuse(std::string(w[i].substr(0, eq)) + "= is given twice");
            *slot = positiveNumber(w[i].substr(eq + 1));
            if (!*slot)
                return refuse(std::string(w[i].substr(0, eq)) + "= must be a positive number");
        }
        if (!ek)
            return refuse(knee + (kind == CtClassKind::PX
                                      ? "= (the rated knee-point e.m.f. in volts) is missing"
                                      : "= (the rated knee-point voltage in volts) is missing"));
        if (!ie)
            return refuse("Ie= (the exciting current limit at " + knee + " in amps) is missing");
        CtClass c;
        c.kind = kind;
        c.ek = *ek;
        c.ie = *ie;
        // Rct may be left out; the class then carries no rated resistance instead of a zero.
        c.ratedRct = rct;
        c.lowRemanence = pxr;
        c.kr = kr;
        return accept(c);
    }

    CtClassParse readMeasuring(const std::vector<std::string_view>& w,
                               const std::string& first) const {
        bool known = false;
        // The comparison is by text, so "0.20" is not the class 0.2 and is refused.
        for (const auto k : kMeasuringClasses)
            known = known || k == first;
        if (!known)
            return refuse("an IEC measuring class is 0.1, 0.2, 0.2S, 0.5, 0.5S, 1, 3 or 5 with its "
                          "rated burden (as in 0.2S 15VA); an IEEE metering class names its burden "
                          "(as in 0.3B0.5)");
        std::string burden;
        for (std::size_t i = 1; i < w.size(); ++i)
            burden += upper(w[i]);
        if (burden.size() < 3 || burden.compare(burden.size() - 2, 2, "VA") != 0)
            return refuse("the rated burden in VA is missing (as in 0.2S 15VA)");
        const auto va = positiveNumber(std::string_view(burden).substr(0, burden.size() - 2));
        // Three words are the class and a burden written apart, "0.2S 15 VA"; more would let
        // digits from separate words join into one number.
        if (!va || w.size() > 3) return refuse("the rated burden must be a positive number of VA");
        CtClass c;
        c.kind = CtClassKind::Measuring;
        // Dereferenced without a test because the word is one of the table's. For "0.2S" the S is
        // cut off and 0.2 is read; without an S, find gives npos and the whole word is read.
        c.accuracyPercent = *parseRatingNumber(std::string_view(first).substr(0, first.find('S')));
        c.extendedRange = first.back() == 'S';
        c.va = *va;
        return accept(c);
    }

    CtClassParse readMetering() const {
        // Spaces and a hyphen before the burden's value are written both ways: "0.3 B-0.5".
        std::string joined;
        // With the blanks gone, "0.3 B-0.5" becomes "0.3B-0.5": accuracy "0.3", letter B, value
        // "-0.5".
        for (const char ch : up_)
            if (kBlanks.find(ch) == std::string_view::npos) joined += ch;
        const auto letter = joined.find_first_of("BE");
        if (letter == std::string::npos)
            return refuse("a metering class names its burden (as in 0.3B0.5)");
        const std::string_view accuracy = std::string_view(joined).substr(0, letter);
        bool known = false;
        for (const auto k : kMeteringClasses)
            known = known || k == accuracy;
        if (!known) return refuse("the metering class must be 0.15, 0.15S, 0.3, 0.6 or 1.2");
        std::string_view value = std::string_view(joined).substr(letter + 1);
        // Only one hyphen is dropped, as a separator. "B-0.5" gives 0.5 ohms, while "B--0.5"
        // leaves a negative number and is refused.
        if (!value.empty() && value.front() == '-') value.remove_prefix(1);
        const auto ohms = positiveNumber(value);
        if (!ohms) return refuse("the burden must be B or E with a positive impedance in ohms");
        CtClass c;
        c.kind = CtClassKind::Metering;
        c.accuracyPercent = *parseRatingNumber(accuracy.substr(0, accuracy.find('S')));
        // The name is rebuilt without the hyphen or blanks, so "0.3 b-0.5" and "0.3B0.5" both
        // store "B0.5".
        c.burden = joined[letter] + std::string(value);
        c.burdenOhms = *ohms;
        return accept(c);
    }

    // Must stay declared before up_: members are initialised in the order of declaration, and up_
    // is built from this one.
    std::string_view text_;
    std::string up_;
};

constexpr const char* kSettingNames =
    "class, fulltap, isn, rct.TAP, rcttemp, conductor, ratiotol, kneetol, interval";

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace

std::optional<double> parseRatingNumber(std::string_view text) {
    const std::string_view t = trimmed(text);
    if (t.empty()) return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The whole text must be used up: "5A" stops at the A and is refused. An overflowing number
    // fails through ec, and "inf" and "nan", which from_chars accepts, fail the finite test.
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

CtClassParse parseCtClass(std::string_view text) {
    return ClassReader(text).read();
}

double CtRating::ratioTolerance() const {
    // A tolerance set by the user wins. Otherwise only PX takes the tighter default; X, though
    // read by the same code, takes the general one.
    return ratioTolerancePercent.value_or(ctClass.kind == CtClassKind::PX
                                              ? kDefaultPxRatioTolerancePercent
                                              : kDefaultRatioTolerancePercent);
}

double CtRating::kneeTolerance() const {
    return kneeTolerancePercent.value_or(kDefaultKneeTolerancePercent);
}

const char* conductorText(Conductor conductor) {
    return conductor == Conductor::Aluminium ? "Al" : "Cu";
}

namespace {
std::string temperatureProblem(const CtRating& rating) {
    return cformat("the winding temperature must be a number of deg C above %g (the %s "
                   "winding's -Tk)",
                   -conductorTk(rating.conductor),
                   rating.conductor == Conductor::Aluminium ? "aluminium" : "copper");
}
} // namespace

// Checks run in a fixed order and stop at the first problem. The class is not looked at here;
// ratingFromWords checks that there is one.
std::string ratingProblem(const CtRating& rating) {
    if (!rating.fullTap.empty() && !isTapName(rating.fullTap))
        return "the full-winding tap \"" + rating.fullTap +
               "\" is not a tap name (X1-X2 ... X4-X5)";
    for (const auto& [tap, ohms] : rating.rctOhms) {
        if (!isTapName(tap))
            return "Rct is given for \"" + tap + "\", which is not a tap name (X1-X2 ... X4-X5)";
        // Written as a negated comparison so that NaN, for which every comparison is false, is
        // refused too.
        if (!(ohms >= 0) || !std::isfinite(ohms))
            return "Rct of " + tap + " must be a number of ohms, 0 or more";
    }
    // An unset field passes, since it stands for a default or for a value not known.
    const auto positive = [](const std::optional<double>& v) {
        return !v || (*v > 0 && std::isfinite(*v));
    };
    if (!positive(rating.ratedSecondaryAmps))
        return "the rated secondary current must be a positive number of amps";
    if (!positive(rating.ratioTolerancePercent))
        return "the ratio tolerance must be a positive percentage";
    if (!positive(rating.kneeTolerancePercent))
        return "the knee-per-turn tolerance must be a positive percentage";
    // The limit depends on the conductor, so changing the metal tests a temperature set earlier
    // again.
    if (rating.rctTempC &&
        (!std::isfinite(*rating.rctTempC) || *rating.rctTempC <= -conductorTk(rating.conductor)))
        return temperatureProblem(rating);
    return {};
}

std::string setRatingField(CtRating& rating, std::string_view keyValue) {
    // Splits at the first "=" only, so the value of "class=PX Ek=400 Ie=0.05" keeps its own equals
    // signs.
    const auto eq = keyValue.find('=');
    const std::string word(keyValue);
    if (eq == std::string_view::npos)
        return "\"" + word + "\": expected key=value (" + std::string(kSettingNames) + ")";
    const std::string key = lower(trimmed(keyValue.substr(0, eq)));
    const std::string_view value = trimmed(keyValue.substr(eq + 1));
    // Everything below changes this copy, so any early return leaves the caller's rating as it
    // was.
    CtRating next = rating;
    if (key == "class") {
        const CtClassParse p = parseCtClass(value);
        if (!p.ctClass) return p.error;
        next.ctClass = *p.ctClass;
    } else if (key == "fulltap") {
        next.fullTap = std::string(value);
    } else if (key.rfind("rct.", 0) == 0) {
        // The tap is cut from the text as typed, not from the lower-case key, because tap names
        // are compared exactly: "RCT.X1-X5" must give "X1-X5". The 4 skips "rct.".
        const std::string tap(trimmed(keyValue.substr(0, eq)).substr(4));
        if (value.empty()) {
            // Unsetting a tap that has no entry does nothing and still succeeds.
            next.rctOhms.erase(tap);
        } else {
            const auto v = parseRatingNumber(value);
            if (!v) return "\"" + word + "\": Rct must be a number of ohms";
            next.rctOhms[tap] = *v;
        }
    } else if (key == "conductor") {
        const std::string metal = lower(value);
        if (metal.empty() || metal == "cu" || metal == "copper")
            next.conductor = Conductor::Copper;
        else if (metal == "al" || metal == "aluminium" || metal == "aluminum")
            next.conductor = Conductor::Aluminium;
        else
            return "\"" + word + "\": the conductor is Cu (copper) or Al (aluminium)";
    } else if (key == "interval") {
        if (value.empty()) {
            next.testInterval.reset();
        } else {
            std::string why;
            next.testInterval = parseTestInterval(value, why);
            if (!next.testInterval) return "\"" + word + "\": " + why;
        }
    } else if (key == "isn" || key == "ratiotol" || key == "kneetol" || key == "rcttemp") {
        // Refers into the copy, so a failed parse that empties the slot does not reach the
        // caller's rating.
        std::optional<double>& slot = key == "isn"        ? next.ratedSecondaryAmps
                                      : key == "ratiotol" ? next.ratioTolerancePercent
                                      : key == "kneetol"  ? next.kneeTolerancePercent
                                                          : next.rctTempC;
        if (value.empty()) {
            slot.reset();
        } else {
            // Only the number's form is tested here. "isn=0" gets through and is refused by
            // ratingProblem below, while "rcttemp=0" is a valid temperature.
            slot = parseRatingNumber(value);
            if (!slot) return "\"" + word + "\": not a number";
        }
    } else {
        return "\"" + word + "\": unknown setting (" + std::string(kSettingNames) + ")";
    }
    if (const std::string problem = ratingProblem(next); !problem.empty())
        return "\"" + word + "\": " + problem;
    rating = std::move(next);
    return {};
}

std::string ratingNumberText(double v) {
    // Tries more digits until the text reads back equal: 1234567 is "1.23457e+06" at 6 digits,
    // which differs, and "1234567" at 7, which is returned.
    for (int digits = 6; digits < 17; ++digits) {
        std::string s = cformat("%.*g", digits, v);
        if (parseRatingNumber(s) == v) return s;
    }
    // 17 significant digits are enough for any finite double to read back exactly, so no test is
    // needed.
    return cformat("%.17g", v);
}

std::vector<std::string> ratingWords(const CtRating& r) {
    std::vector<std::string> words{"class=" + r.ctClass.text};
    if (!r.fullTap.empty()) words.push_back("fulltap=" + r.fullTap);
    if (r.ratedSecondaryAmps) words.push_back("isn=" + ratingNumberText(*r.ratedSecondaryAmps));
    for (const auto& [tap, ohms] : r.rctOhms)
        words.push_back("rct." + tap + "=" + ratingNumberText(ohms));
    if (r.rctTempC) words.push_back("rcttemp=" + ratingNumberText(*r.rctTempC));
    // Copper is left out because a default CtRating already has it.
    if (r.conductor != Conductor::Copper)
        words.push_back(std::string("conductor=") + conductorText(r.conductor));
    if (r.ratioTolerancePercent)
        words.push_back("ratiotol=" + ratingNumberText(*r.ratioTolerancePercent));
    if (r.kneeTolerancePercent)
        words.push_back("kneetol=" + ratingNumberText(*r.kneeTolerancePercent));
    if (r.testInterval) words.push_back("interval=" + testIntervalText(*r.testInterval));
    return words;
}

std::optional<CtRating> ratingFromWords(const std::vector<std::string>& words, std::string& error) {
    CtRating rating;
    for (const std::string& word : words) {
        // The assignment also clears an old message, so error is empty on success. A word repeated
        // later in the list replaces the earlier value.
        if (error = setRatingField(rating, word); !error.empty()) return std::nullopt;
    }
    if (rating.ctClass.text.empty()) {
        error = "the rating has no class";
        return std::nullopt;
    }
    return rating;
}

} // namespace lumo
