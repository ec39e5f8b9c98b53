// Warm frames of the labels allocate nothing: placing every label, keeping them apart, and a
// tracker pass on a turned view whose objects stay the same.
#include "LabelsFixture.h"
#include "counting_new.h"

namespace skymap::testing_labels {
namespace {

using LabelAllocations = LabelsModuleTest;

TEST_F(LabelAllocations, PlacementLayoutAndPassesAllocateNothingWhenWarm) {
    Aim(53, 176, 30, 30);
    DlgStarTips& tips = DlgStarTips::singleton();
    LookAtManager& tracker = LookAtManager::singleton();
    ASSERT_FALSE(tips.StarLabels().empty());
    Transform* root = Global::GetCameraRoot();
    const Quaternion a = root->rotation(), b = Quaternion::AngleAxis(0.001f, Vector3(0, 1, 0)) * a;
    for (int i = 0; i < 3; ++i) {  // warm up
        tips.Update();
        tips.ResolveOverlaps();
        root->SetRotation(i % 2 ? a : b);
        tracker.Pass();
    }
    const long before = testing_support::AllocationCount();
    for (int i = 0; i < 10; ++i) {
        tips.Update();
        for (const auto& l : tips.StarLabels()) DlgStarTips::SetTipsPosition(l.star->trans, l.label.get(), 90);
        tips.ResolveOverlaps();
        root->SetRotation(i % 2 ? a : b);
        tracker.Pass();
    }
    EXPECT_EQ(testing_support::AllocationCount() - before, 0);
}

}  // namespace
}  // namespace skymap::testing_labels
