// Idle interface frames allocate nothing: input, raycasts and event bookkeeping reuse their buffers.
#include <cstdlib>
#include <new>

#include "counting_new.h"
#include "ui_fixture.h"
#include "platform/ui/ui_scroll.h"


namespace skymap {
namespace {

using testing::Recorder;
using testing::UiFixture;

class UiIdle : public UiFixture {};

TEST_F(UiIdle, HeldTouchAndHoveringMouseAllocateNothing) {
    SceneObject* bg = Element("BG", nullptr, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    bg->AddComponent<Recorder>(&log);
    for (int i = 0; i < 20; ++i) {
        SceneObject* b = Box("Button" + std::to_string(i), nullptr, {-900.f + 90.f * i, 300}, {80, 80});
        b->AddComponent<Button>();
    }
    InputFeed::TouchBegin(0, {300, 300});
    // The first frames may still grow buffers; counting starts once they have reached their
    // working size.
    for (int i = 0; i < 3; ++i) Frame();  // warm up

    long before = testing_support::AllocationCount();
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_EQ(testing_support::AllocationCount() - before, 0) << "a held touch";

    InputFeed::TouchEnd(0, {300, 300});
    // Box positions count from the screen centre at 960, 540. Button3 sits at -900 + 270 = -630,
    // which gives x 330 and y 840.
    InputFeed::MouseMove({960 - 900 + 90 * 3, 540 + 300});  // over Button3
    for (int i = 0; i < 3; ++i) Frame();
    before = testing_support::AllocationCount();
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_EQ(testing_support::AllocationCount() - before, 0) << "a mouse hovering a button";
    // Confirms that the mouse really hits something; a pointer over empty space could allocate
    // nothing without testing the hover path.
    EXPECT_TRUE(events->IsPointerOverGameObject(-1));
}

}  // namespace
}  // namespace skymap
