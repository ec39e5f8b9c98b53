// Proper motions of the catalogue stars, keyed by Hipparcos number: a side table beside the
// bundle (the bundle's rows carry J2000 places only), made at build time from the Hipparcos
// proper motions in Debian's stellarium-data (`Stars/hip_pm.tsv` among the generated assets).
#pragma once

#include <string_view>

namespace skymap {

struct ProperMotion {
    float pmRa = 0;   // milliarcseconds a year, multiplied by cos δ
    float pmDec = 0;  // milliarcseconds a year
};

// Null when the star has none (or the table is missing: logged once, the stars then stand at
// their J2000 places). The table is read on first use.
const ProperMotion* FindProperMotion(std::string_view hipId);
// How many stars the table holds (0 when missing).
int ProperMotionCount();
void ResetStarMotionForTests();

}  // namespace skymap
