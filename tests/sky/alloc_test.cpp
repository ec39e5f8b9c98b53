// The time notification runs on tick frames for the whole session: warm, it allocates nothing.
#include <atomic>
#include <cstdlib>
#include <new>

#include "SkyFixture.h"
#include "sky/StarManager.h"

namespace {
std::atomic<long> g_allocations{0};
}
void* operator new(std::size_t n) {
    ++g_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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
        const long before = g_allocations.load();
        for (int i = 0; i < 30; ++i) {
            _Cele::EarchQuaternion = Quaternion::AngleAxis(float(i), Vector3(0, 0.64f, 0.77f).normalized());
            SkyTime::Invoke(moment);
            sm.GetSearchStars();
        }
        EXPECT_EQ(g_allocations.load() - before, 0);
    }
}

}  // namespace
}  // namespace skymap::testing_sky
