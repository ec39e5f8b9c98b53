// Keeping labels apart: the brighter keeps its place, the fainter moves clear or waits.
#include <gtest/gtest.h>

#include <vector>

#include "labels/LabelLayout.h"

namespace skymap {
namespace {

LabelBox Box(Vector2 base, float priority, Vector2 size = Vector2(100, 40)) {
    LabelBox b;
    b.base = base;
    b.size = size;
    b.priority = priority;
    b.belowShift = 180;
    return b;
}

bool Apart(const LabelBox& a, const LabelBox& b) {
    return std::abs(a.position.x - b.position.x) >= (a.size.x + b.size.x) / 2 ||
           std::abs(a.position.y - b.position.y) >= (a.size.y + b.size.y) / 2;
}

TEST(LabelLayout, TheFainterOfTwoOverlappingLabelsMovesBesideItsObject) {
    // Listed faint first: the order of the list must not matter, only brightness.
    std::vector<LabelBox> boxes = {Box({10, 0}, 8 /* Neptune */), Box({0, 0}, 6 /* Saturn */)};
    LayOutLabels(boxes, {}, {});
    ASSERT_TRUE(boxes[0].shown && boxes[1].shown);
    EXPECT_EQ(boxes[1].position, Vector2(0, 0));
    // Beside its object (90 below its first place), clear of the brighter label: 50 + 16 right.
    EXPECT_EQ(boxes[0].position, Vector2(76, -90));
    EXPECT_TRUE(Apart(boxes[0], boxes[1]));
}

TEST(LabelLayout, RolledLabelsMoveAlongTheirOwnUp) {
    std::vector<LabelBox> boxes = {Box({0, 0}, 0), Box({0, 0}, 1)};
    boxes[1].up = Vector2(1, 0);  // rolled a quarter turn
    boxes[0].up = Vector2(1, 0);
    LayOutLabels(boxes, {}, {});
    EXPECT_EQ(boxes[1].position, Vector2(-90, -66));  // beside the object in the rolled frame
}

TEST(LabelLayout, DiscsAndButtonsBlockButNotTheirOwnLabel) {
    // A star label inside the Moon's disc moves clear of it; the Moon's own label stays inside.
    std::vector<LabelBox> boxes = {Box({0, 0}, 120), Box({0, 10}, 1)};
    boxes[1].ownDisc = 0;
    const std::vector<LabelDisc> moon = {{{0, 0}, 60}};
    LayOutLabels(boxes, {}, moon);
    EXPECT_TRUE(boxes[1].shown);
    EXPECT_EQ(boxes[1].position, Vector2(0, 10));
    ASSERT_TRUE(boxes[0].shown);
    EXPECT_EQ(boxes[0].position, Vector2(66, -90));  // beside its star, clear of the disc
    // A label under a button moves out from under it.
    std::vector<LabelBox> one = {Box({0, 0}, 100)};
    LayOutLabels(one, {Rect(-60, -30, 120, 60)}, {});
    ASSERT_TRUE(one[0].shown);
    const Vector2 p = one[0].position;
    EXPECT_TRUE(p.x - 50 >= 60 || p.x + 50 <= -60 || p.y - 20 >= 30 || p.y + 20 <= -30) << p.x << " " << p.y;
}

TEST(LabelLayout, WithNoFreePlaceTheFainterWaits) {
    std::vector<LabelBox> boxes = {Box({0, 0}, 200), Box({0, 0}, 100)};
    LayOutLabels(boxes, {Rect(-1000, -1000, 2000, 2000)}, {});
    EXPECT_FALSE(boxes[0].shown);
    EXPECT_FALSE(boxes[1].shown);
    std::vector<LabelBox> crowd;
    for (int i = 0; i < 8; ++i) crowd.push_back(Box({0, 0}, float(i), Vector2(400, 300)));
    LayOutLabels(crowd, {}, {});
    int shown = 0;
    for (const LabelBox& b : crowd) shown += b.shown;
    EXPECT_LT(shown, 8);
    EXPECT_TRUE(crowd[0].shown);
    for (size_t i = 0; i < crowd.size(); ++i)
        for (size_t j = i + 1; j < crowd.size(); ++j)
            if (crowd[i].shown && crowd[j].shown) {
                EXPECT_TRUE(Apart(crowd[i], crowd[j])) << i << " " << j;
            }
}

TEST(LabelLayout, AMovedLabelStaysOnTheScreen) {
    // Its place, beside and below its object are under a button; the next free place is one
    // line up (box 24..64), which only a screen whose top is above 64 can take.
    const std::vector<Rect> button = {Rect(-200, -210, 400, 232)};
    const struct {
        float screenTop;  // 0: no screen given
        bool shown;
    } cases[] = {{0, true}, {20, false}, {70, true}};
    for (const auto& c : cases) {
        std::vector<LabelBox> one = {Box({0, 0}, 1)};
        const Rect screen(-640, -360, 1280, c.screenTop + 360);
        LayOutLabels(one, button, {}, c.screenTop != 0 ? &screen : nullptr);
        EXPECT_EQ(one[0].shown, c.shown) << c.screenTop;
        if (c.shown) {
            EXPECT_EQ(one[0].position, Vector2(0, 44)) << c.screenTop;
        }
    }
    // A label whose own place runs past the top moves beside its object, on the screen; with no
    // free place on the screen it waits, unless its object too is past the edge (then the label
    // keeps its own place, running off with it).
    const Rect screen(-640, -360, 1280, 380);
    std::vector<LabelBox> edge = {Box({0, 10}, 1)};
    LayOutLabels(edge, {}, {}, &screen);
    ASSERT_TRUE(edge[0].shown);
    EXPECT_EQ(edge[0].position, Vector2(66, -80));
    const std::vector<Rect> below = {Rect(-200, -300, 400, 290)};
    std::vector<LabelBox> crowded = {Box({0, 10}, 1)};
    LayOutLabels(crowded, below, {}, &screen);
    EXPECT_FALSE(crowded[0].shown);
    const Rect lower(-640, -360, 1280, 260);  // the object (90 below the label) is past the top
    std::vector<LabelBox> leaving = {Box({0, 10}, 1)};
    LayOutLabels(leaving, below, {}, &lower);
    EXPECT_TRUE(leaving[0].shown);
    EXPECT_EQ(leaving[0].position, Vector2(0, 10));
}

}  // namespace
}  // namespace skymap
