// The precise model's frame for catalogue directions: SOFA's ICRS → observed chain, with the
// star-independent part built once per moment and place.
#include <cmath>

#include "astro/TrueSky.h"

namespace skymap::truesky {

namespace {
constexpr double kMasToRad = 1e-3 / 3600 * (3.14159265358979323846 / 180);
constexpr double kDegToRad = 3.14159265358979323846 / 180;
}  // namespace

StarFrame::StarFrame(const Moment& moment, const Observer& observer) : moment_(moment), observer_(observer) {
    double ebpv[2][3], ehp[3];
    double pvh[2][3];
    eraEpv00(moment.tt1, moment.tt2, pvh, ebpv);  // TDB is taken as TT: they differ by under 2 ms
    for (int i = 0; i < 3; ++i) ehp[i] = pvh[0][i];
    double rnpb[3][3];
    eraPnm06a(moment.tt1, moment.tt2, rnpb);
    double x, y;
    eraBpn2xy(rnpb, &x, &y);
    const double s = eraS06(moment.tt1, moment.tt2, x, y);
    const double era = eraEra00(moment.ut1a, moment.ut1b);
    // Polar motion is unknown here and below 0.5″; refraction is applied separately.
    eraApco(moment.tt1, moment.tt2, ebpv, ehp, x, y, s, era, observer.longitude * kDegToRad,
            observer.latitude * kDegToRad, observer.height, 0, 0, eraSp00(moment.tt1, moment.tt2), 0, 0, &astrom_);
    eo_ = eraEors(rnpb, s);
    gast_ = eraAnp(era - eo_);
}

namespace {
void ToCirs(const eraASTROM& astrom, double raHours, double decDeg, double pmRaMas, double pmDecMas, double& ri,
            double& di) {
    const double rc = raHours * 15 * kDegToRad, dc = decDeg * kDegToRad;
    const double cosd = std::cos(dc);
    const double pr = cosd > 1e-9 ? pmRaMas * kMasToRad / cosd : 0;
    // liberfa takes the parameters as non-const; it only reads them.
    eraAtciq(rc, dc, pr, pmDecMas * kMasToRad, 0, 0, const_cast<eraASTROM*>(&astrom), &ri, &di);
}
}  // namespace

Equatorial StarFrame::Apparent(double raHours, double decDeg, double pmRaMas, double pmDecMas) const {
    double ri, di;
    ToCirs(astrom_, raHours, decDeg, pmRaMas, pmDecMas, ri, di);
    // CIRS counts right ascension from the CIO; the apparent place counts it from the equinox.
    return {eraAnp(ri - eo_) * kRadToDeg / 15, di * kRadToDeg};
}

Horizontal StarFrame::Observed(double raHours, double decDeg, double pmRaMas, double pmDecMas) const {
    double ri, di;
    ToCirs(astrom_, raHours, decDeg, pmRaMas, pmDecMas, ri, di);
    double aob, zob, hob, dob, rob;
    eraAtioq(ri, di, const_cast<eraASTROM*>(&astrom_), &aob, &zob, &hob, &dob, &rob);
    return {90 - zob * kRadToDeg, eraAnp(aob) * kRadToDeg};
}

Horizontal StarFrame::FromApparent(const Equatorial& apparent) const {
    const double ri = eraAnp(apparent.ra * 15 * kDegToRad + eo_);
    double aob, zob, hob, dob, rob;
    eraAtioq(ri, apparent.dec * kDegToRad, const_cast<eraASTROM*>(&astrom_), &aob, &zob, &hob, &dob, &rob);
    return {90 - zob * kRadToDeg, eraAnp(aob) * kRadToDeg};
}

void StarFrame::SceneDirection(const Horizontal& h, double out[3]) {
    const double a = h.altitude * kDegToRad, z = h.azimuth * kDegToRad;
    out[0] = std::cos(a) * std::sin(z);
    out[1] = std::sin(a);
    out[2] = std::cos(a) * std::cos(z);
}

}  // namespace skymap::truesky
