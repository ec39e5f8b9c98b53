// Laying labels out: each stands beside its own object and reads as its name (nearer to it than
// to any other labelled object or any star as bright), clear of the others, of buttons and
// discs and of the screen's edge; failing that it stands off with a leader line or waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "labels/LabelLayout.h"

namespace skymap {
namespace {

LabelBox Star(Vector2 object, float priority, float magnitude = 2, Vector2 size = Vector2(100, 40)) {
    LabelBox b;
    b.object = object;
    b.size = size;
    b.priority = priority;
    b.magnitude = magnitude;
    return b;
}

// Distance from a point to an upright label (worked here, not by the layout's own helper).
float Gap(Vector2 p, const LabelBox& l) {
    const float dx = std::max(std::fabs(p.x - l.position.x) - l.size.x / 2, 0.0f);
    const float dy = std::max(std::fabs(p.y - l.position.y) - l.size.y / 2, 0.0f);
    return std::hypot(dx, dy);
}

bool Apart(const LabelBox& a, const LabelBox& b) {
    return std::abs(a.position.x - b.position.x) >= (a.size.x + b.size.x) / 2 ||
           std::abs(a.position.y - b.position.y) >= (a.size.y + b.size.y) / 2;
}

void ExpectNear(Vector2 actual, Vector2 expected) {
    EXPECT_NEAR(actual.x, expected.x, 0.01f);
    EXPECT_NEAR(actual.y, expected.y, 0.01f);
}

TEST(LabelLayout, TwoNeighboursEachTakeTheirOuterSide) {
    // Two stars 40 apart, labels 100×40, a gap of 6. Above or below either star a label comes
    // within 6 of the other star too (no nearer its own), and beside it inwards it covers the
    // other: the brighter takes its left (centre 6 + 50 out), then the fainter its right. Listed
    // faint first: only brightness orders them.
    std::vector<LabelBox> boxes = {Star({40, 0}, 1), Star({0, 0}, 0)};
    LayOutLabels(boxes, {}, {}, {});
    ASSERT_TRUE(boxes[0].shown && boxes[1].shown);
    ExpectNear(boxes[1].position, {-56, 0});
    ExpectNear(boxes[0].position, {96, 0});
    EXPECT_FALSE(boxes[0].leader || boxes[1].leader);
    EXPECT_TRUE(Apart(boxes[0], boxes[1]));
    // A third, fainter star 40 above the first: its label may not sit above the pair's labels
    // nor beside them; it goes above its own star, 40 + 26 up.
    boxes.push_back(Star({0, 40}, 2));
    LayOutLabels(boxes, {}, {}, {});
    ASSERT_TRUE(boxes[2].shown);
    ExpectNear(boxes[2].position, {0, 66});
}

TEST(LabelLayout, RolledLabelsMoveAlongTheirOwnAxes) {
    // The pair turned a quarter turn anticlockwise: (x, y) → (−y, x), up (0, 1) → (−1, 0).
    std::vector<LabelBox> boxes = {Star({0, 40}, 1), Star({0, 0}, 0)};
    for (LabelBox& b : boxes) b.up = Vector2(-1, 0);
    LayOutLabels(boxes, {}, {}, {});
    ASSERT_TRUE(boxes[0].shown && boxes[1].shown);
    ExpectNear(boxes[1].position, {0, -56});
    ExpectNear(boxes[0].position, {0, 96});
}

TEST(LabelLayout, OnlyStarsAtLeastAsBrightCompete) {
    // A magnitude-2 star with another star 30 above it. As bright or brighter: that star would
    // sit inside the label above, and 11.7 from the label beside it (nearer than 6 + 6), so the
    // label goes below. Fainter: the label stays above, over the faint star.
    const struct {
        float rivalMagnitude;
        Vector2 expected;
    } cases[] = {{1.5f, {0, -26}}, {2.0f, {0, -26}}, {2.5f, {0, 26}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rivalMagnitude);
        std::vector<LabelBox> one = {Star({0, 0}, 0, 2)};
        LayOutLabels(one, {}, {}, {{{0, 30}, c.rivalMagnitude}, {{0, 0}, 2}});
        ASSERT_TRUE(one[0].shown);
        ExpectNear(one[0].position, c.expected);
    }
}

TEST(LabelLayout, WithNoCloseFreePlaceALeaderLineOrNothing) {
    // Four brighter stars 20 round it: no close place reads as its. A leader line may not pass
    // a rival, so the straight ones are out; the first ring (6 + 40 = 46 out) at the corner
    // above-right is clear: the label's near corner at 46·0.7071 on both axes.
    const std::vector<LabelMark> ring = {{{20, 0}, 1}, {{-20, 0}, 1}, {{0, 20}, 1}, {{0, -20}, 1}};
    std::vector<LabelBox> one = {Star({0, 0}, 0, 2)};
    LayOutLabels(one, {}, {}, ring);
    ASSERT_TRUE(one[0].shown);
    ASSERT_TRUE(one[0].leader);
    const float c = 46 * 0.70711f;
    ExpectNear(one[0].position, {c + 50, c + 20});
    ExpectNear(one[0].leaderTo, {c, c});
    ExpectNear(one[0].leaderFrom, {2 * 0.70711f, 2 * 0.70711f});
    // Without leader lines it waits.
    one = {Star({0, 0}, 0, 2)};
    one[0].mayLead = false;
    LayOutLabels(one, {}, {}, ring);
    EXPECT_FALSE(one[0].shown);
}

TEST(LabelLayout, DiscsAndButtonsBlockButNotTheirOwnLabel) {
    // A star just inside the Moon's disc (radius 60): every close place of its label lies partly
    // in the disc, so only a leader line takes it out. The Moon's own label (its object the
    // disc's centre, drawn 60 round) stands just above the disc, near it by the disc's edge.
    std::vector<LabelBox> boxes = {Star({5, 10}, 120), Star({0, 0}, 1)};
    boxes[1].ownDisc = 0;
    boxes[1].objectRadius = 60;
    boxes[1].magnitude = -12;
    const std::vector<LabelDisc> moon = {{{0, 0}, 60}};
    LayOutLabels(boxes, {}, moon, {});
    ASSERT_TRUE(boxes[1].shown);
    ExpectNear(boxes[1].position, {0, 60 + 6 + 20});
    ASSERT_TRUE(boxes[0].shown);
    EXPECT_TRUE(boxes[0].leader);
    const float cx = std::clamp(0.0f, boxes[0].position.x - 50, boxes[0].position.x + 50);
    const float cy = std::clamp(0.0f, boxes[0].position.y - 20, boxes[0].position.y + 20);
    EXPECT_GE(std::hypot(cx, cy), 60.0f) << "clear of the disc";
    EXPECT_TRUE(Apart(boxes[0], boxes[1]));
    // A star 64 below the Moon's centre, outside its disc: the place below it would come 10 from
    // the disc's edge, no farther than from its own star by 6, and every other close place covers
    // the disc; so it stands off below with a line.
    std::vector<LabelBox> pair = {Star({0, -64}, 120), Star({0, 0}, 1)};
    pair[1].ownDisc = 0;
    pair[1].objectRadius = 60;
    pair[1].magnitude = -12;
    LayOutLabels(pair, {}, moon, {});
    ASSERT_TRUE(pair[0].shown);
    EXPECT_TRUE(pair[0].leader);
    EXPECT_EQ(pair[0].place, 8 + 2);  // the first ring, below
    ExpectNear(pair[0].position, {0, -64 - 46 - 20});
    // A label whose places above and beside are under a button goes below.
    std::vector<LabelBox> one = {Star({0, 0}, 100)};
    LayOutLabels(one, {Rect(-200, -5, 400, 100)}, {}, {});
    ASSERT_TRUE(one[0].shown);
    ExpectNear(one[0].position, {0, -26});
}

TEST(LabelLayout, ALabelKeepsItsPlaceWhileItStillServes) {
    // Last time below its star (place 2): it stays there though above is free, so a name does
    // not hop back and forth as the view moves; a button over that place sends it above again.
    std::vector<LabelBox> one = {Star({0, 0}, 0)};
    one[0].lastPlace = 2;
    LayOutLabels(one, {}, {}, {});
    ASSERT_TRUE(one[0].shown);
    EXPECT_EQ(one[0].place, 2);
    ExpectNear(one[0].position, {0, -26});
    one[0].lastPlace = 2;
    LayOutLabels(one, {Rect(-60, -60, 120, 50)}, {}, {});
    EXPECT_EQ(one[0].place, 0);
    ExpectNear(one[0].position, {0, 26});
}

TEST(LabelLayout, AtTheScreensEdge) {
    const Rect screen(-640, -360, 1280, 720);
    // An object 10 under the top: the places above and beside run past it; below is taken.
    std::vector<LabelBox> top = {Star({0, 350}, 0)};
    LayOutLabels(top, {}, {}, {}, &screen);
    ASSERT_TRUE(top[0].shown);
    ExpectNear(top[0].position, {0, 324});
    // In the top right corner: the place below-left.
    std::vector<LabelBox> corner = {Star({630, 350}, 0)};
    LayOutLabels(corner, {}, {}, {}, &screen);
    ASSERT_TRUE(corner[0].shown);
    ExpectNear(corner[0].position, {630 - 4.2426f - 50, 350 - 4.2426f - 20});
    // An object past the edge keeps its first place running off with it, and no leader line.
    std::vector<LabelBox> past = {Star({0, 380}, 0)};
    LayOutLabels(past, {}, {}, {}, &screen);
    ASSERT_TRUE(past[0].shown);
    EXPECT_FALSE(past[0].leader);
    ExpectNear(past[0].position, {0, 406});
}

TEST(LabelLayout, AClusterEitherReadsTrulyOrLeadsOrWaits) {
    // A tight, uneven cluster of 24 stars, labels of several widths, brightness mixed: every
    // shown label clears the others, and either its own star is the nearest to it by 6 of all
    // the labelled ones and the as-bright marks, or it has a line from its own star.
    std::vector<LabelBox> boxes;
    std::vector<LabelMark> marks;
    for (int i = 0; i < 24; ++i) {
        const float x = float((i * 37) % 230) - 115, y = float((i * 53) % 170) - 85;
        const float magnitude = float((i * 7) % 11) * 0.5f;
        boxes.push_back(Star({x, y}, magnitude, magnitude, Vector2(float(60 + (i % 3) * 30), 36)));
        marks.push_back({{x, y}, magnitude});
        marks.push_back({{x + 9, y - 13}, magnitude + 0.2f});  // an unlabelled neighbour
    }
    const Rect screen(-640, -360, 1280, 720);
    LayOutLabels(boxes, {}, {}, marks, &screen);
    int shown = 0, led = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
        const LabelBox& l = boxes[i];
        if (!l.shown) continue;
        ++shown;
        for (size_t j = 0; j < boxes.size(); ++j)
            if (j != i && boxes[j].shown) {
                EXPECT_TRUE(Apart(l, boxes[j])) << i << " " << j;
            }
        if (l.leader) {
            ++led;
            EXPECT_LT((l.leaderFrom - l.object).magnitude(), 3.0f) << i;
            EXPECT_LT(Gap(l.leaderTo, l), 0.01f) << i;
            continue;
        }
        const float own = Gap(l.object, l);
        for (size_t j = 0; j < boxes.size(); ++j)
            if (j != i) {
                EXPECT_GE(Gap(boxes[j].object, l), own + 6) << i << " beside " << j;
            }
        for (const LabelMark& m : marks)
            if (m.magnitude <= l.magnitude && (m.point - l.object).magnitude() > 0.5f) {
                EXPECT_GE(Gap(m.point, l), own + 6) << i;
            }
    }
    EXPECT_GE(shown, 8);
    EXPECT_GE(led, 1);
}

}  // namespace
}  // namespace skymap
