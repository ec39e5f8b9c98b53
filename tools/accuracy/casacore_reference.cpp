#include "casacore_reference.h"

#include <casacore/measures/Measures.h>
#include <casacore/measures/Measures/MCDirection.h>
#include <casacore/measures/Measures/MDirection.h>
#include <casacore/measures/Measures/MEpoch.h>
#include <casacore/measures/Measures/MPosition.h>
#include <casacore/measures/Measures/MeasConvert.h>
#include <casacore/measures/Measures/MeasFrame.h>

#include <cmath>
#include <vector>

using namespace casacore;

struct CasacoreHorizon::Impl {
    MeasFrame frame;
    std::vector<MDirection::Convert> toHorizon, toApparent;
};

CasacoreHorizon::CasacoreHorizon(double latitude, double longitude) : impl_(new Impl) {
    impl_->frame.set(MPosition(MVPosition(Quantity(0, "m"), Quantity(longitude, "deg"), Quantity(latitude, "deg")),
                               MPosition::WGS84));
    impl_->frame.set(MEpoch(MVEpoch(Quantity(51544.5, "d")), MEpoch::UTC));
    const MDirection::Types bodies[] = {MDirection::SUN,    MDirection::MERCURY, MDirection::VENUS, MDirection::MARS,
                                        MDirection::JUPITER, MDirection::SATURN, MDirection::URANUS, MDirection::NEPTUNE,
                                        MDirection::PLUTO,  MDirection::MOON};
    for (MDirection::Types t : bodies) {
        impl_->toHorizon.emplace_back(MDirection(t), MDirection::Ref(MDirection::AZELGEO, impl_->frame));
        impl_->toApparent.emplace_back(MDirection(t), MDirection::Ref(MDirection::APP, impl_->frame));
    }
}

CasacoreHorizon::~CasacoreHorizon() = default;

void CasacoreHorizon::Body(int body, double mjdUtc, double& altitude, double& azimuth) {
    impl_->frame.resetEpoch(MVEpoch(Quantity(mjdUtc, "d")));
    const Vector<Double> v = impl_->toHorizon[size_t(body)]().getAngle("deg").getValue();
    azimuth = std::fmod(v[0] + 360, 360);
    altitude = v[1];
}

void CasacoreHorizon::Apparent(int body, double mjdUtc, double& ra, double& dec) {
    impl_->frame.resetEpoch(MVEpoch(Quantity(mjdUtc, "d")));
    const Vector<Double> v = impl_->toApparent[size_t(body)]().getAngle("deg").getValue();
    ra = std::fmod(v[0] + 360, 360);
    dec = v[1];
}
