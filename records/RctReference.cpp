/*
 * Scales a measured winding resistance to 75 °C and words the result; whether a winding
 * temperature is set decides both the correction and the text.
 */
#include "records/RctReference.h"

#include "core/CFormat.h"

namespace lumo {

double conductorTk(Conductor conductor) {
    return conductor == Conductor::Aluminium ? kAluminiumTk : kCopperTk;
}

RctAtReference rctAtReference(double measuredOhms, const CtRating& rating) {
    RctAtReference r;
    r.measured = measuredOhms;
    r.tempC = rating.rctTempC;
    r.conductor = rating.conductor;
    r.ohms = measuredOhms;
    if (r.tempC) {
        const double tk = conductorTk(r.conductor);
        // Aluminium, 0.300 at 20 °C: 0.300 x (225 + 75) / (225 + 20) = 0.367.
        r.ohms = measuredOhms * (tk + kRctReferenceC) / (tk + *r.tempC);
    }
    return r;
}

std::string rctReferenceText(const RctAtReference& rct) {
    if (!rct.tempC)
        return cformat("Rct %.3f \u03a9 as measured (no winding temperature)", rct.measured);
    return cformat("Rct %.3f \u03a9 at %g \u00b0C = %.3f \u03a9 at %g \u00b0C", rct.measured,
                   *rct.tempC, rct.ohms, kRctReferenceC);
}

} // namespace lumo
