// The CT rating a user types, one line each: an accuracy class ("C400", "5P20 15VA",
// "PX Ek=400 Ie=0.05") and the key=value words that set a rating's fields. A class that reads
// must read again, the same, from the text it keeps; a refused word leaves the rating as it was.
#include "records/CtRating.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool sameRating(const lumo::CtRating& a, const lumo::CtRating& b) {
    return a.ctClass.text == b.ctClass.text && a.fullTap == b.fullTap &&
           a.ratedSecondaryAmps == b.ratedSecondaryAmps && a.rctOhms == b.rctOhms &&
           a.ratioTolerancePercent == b.ratioTolerancePercent &&
           a.kneeTolerancePercent == b.kneeTolerancePercent;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    lumo::CtRating rating;
    for (std::size_t pos = 0; pos <= input.size();) {
        std::size_t end = input.find('\n', pos);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view line = input.substr(pos, end - pos);
        pos = end + 1;

        const lumo::CtClassParse parsed = lumo::parseCtClass(line);
        if (parsed.ctClass.has_value() == !parsed.error.empty()) __builtin_trap();
        if (parsed.ctClass) {
            const lumo::CtClassParse again = lumo::parseCtClass(parsed.ctClass->text);
            if (!again.ctClass || again.ctClass->kind != parsed.ctClass->kind ||
                again.ctClass->text != parsed.ctClass->text)
                __builtin_trap();
        }
        if (const auto n = lumo::parseRatingNumber(line); n && !std::isfinite(*n)) __builtin_trap();

        const lumo::CtRating before = rating;
        if (!lumo::setRatingField(rating, line).empty() && !sameRating(rating, before))
            __builtin_trap();
        (void)lumo::ratingProblem(rating);
    }
    return 0;
}
