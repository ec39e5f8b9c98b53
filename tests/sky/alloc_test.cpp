// The time notification runs on tick frames for the whole session: warm, it allocates nothing.
#include <atomic>
#include <cstdlib>
#include <new>

#include "SkyFixture.h"
#include "counting_new.h"
#include "sky/StarManager.h"


namespace skymap::testing_sky {
namespace {

using Allocations = SkyTest;

TEST_F(Allocations, TimeNotificationAndSearchAllocateNothingWhenWarm) {
    ASSERT_TRUE(LoadBundle());
    StarManager& sm = StarManager::singleton();
    sm.Start();
    sm.GetSearchStars();  // sizes the reused list
    const DateTime moment = Global::GetNow();
    for (SolarSystemMode mode : {SolarSystemMode::Legacy, SolarSystemMode::New}) {
        SCOPED_TRACE(int(mode));
        sm.SetDisplayMode(mode);
        const long before = testing_support::AllocationCount();
        for (int i = 0; i < 30; ++i) {
            _Cele::EarchQuaternion = Quaternion::AngleAxis(float(i), Vector3(0, 0.64f, 0.77f).normalized());
            SkyTime::Invoke(moment);
            sm.GetSearchStars();
        }
        EXPECT_EQ(testing_support::AllocationCount() - before, 0);
    }
}

}  // namespace
}  // namespace skymap::testing_sky
