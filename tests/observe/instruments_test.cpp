// The observe screen's instruments: heading tape, magnification and zoom tape, zoom drag, guide.
#include <cmath>
#include <string>

#include "observe_fixture.h"
#include "platform/ui/input.h"
#include "platform/ui/ui.h"

namespace skymap {
namespace {

class InstrumentsTest : public ObserveFixture {};

TEST_F(InstrumentsTest, HeadingTapeLabelsAndShift) {
    Boot(false);
    ASSERT_EQ(sim().m_directionLabelTickList.size(), 9u);
    const float spacing = sim().m_tickSpacing;
    EXPECT_FLOAT_EQ(spacing, 70);
    sim().UpdateDirectionScale(7.5f);
    const char* want[] = {"300", "西北", "330", "345", "北", "15", "30", "东北", "60"};
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sim().m_directionLabelTickList[i].text->text, want[i]);
        // Half a tick spacing left of the template place, lines with their labels.
        EXPECT_FLOAT_EQ(sim().m_directionLabelTickList[i].rect->anchoredPosition.x, (i - 4) * spacing - spacing / 2);
        EXPECT_FLOAT_EQ(sim().m_directionLineTickList[i].rect->anchoredPosition.x, (i - 4) * spacing - spacing / 2);
    }
    // On a tick, no shift; names only on the eight points.
    sim().UpdateDirectionScale(90);
    EXPECT_EQ(sim().m_directionLabelTickList[4].text->text, "东");
    EXPECT_EQ(sim().m_directionLabelTickList[5].text->text, "105");
    EXPECT_FLOAT_EQ(sim().m_directionLabelTickList[4].rect->anchoredPosition.x, 0);
}

TEST_F(InstrumentsTest, HeadingSmoothingGoesTheShortWayThroughNorth) {
    Boot(false);
    Compass& c = Device::Current().compass;
    c.enabled = true;
    c.timestamp = 1;
    c.headingAccuracy = 5;
    c.magneticHeading = c.trueHeading = 359;
    sim().m_headingInited = false;
    sim().UpdateDirectionIndicator();
    EXPECT_FLOAT_EQ(sim().m_shownHeading, 359);
    c.magneticHeading = c.trueHeading = 1;
    for (int i = 0; i < 3; ++i) {
        sim().UpdateDirectionIndicator();
        const float h = sim().m_shownHeading;
        EXPECT_TRUE(h > 359 || h < 1) << h;  // between 359 and 1 through 0, never near 180
    }
    // No reading: north, and the smoothing is forgotten.
    c.enabled = false;
    sim().UpdateDirectionIndicator();
    EXPECT_FLOAT_EQ(sim().m_shownHeading, 0);
    EXPECT_FALSE(sim().m_headingInited);
}

TEST(ObserveInstruments, MagnificationText) {
    const struct {
        float fov;
        const char* text;
    } cases[] = {{60, "3X"}, {1, "180X"}, {0.03f, "6000X"}, {50, "3.6X"}, {120, "1.5X"}, {45, "4X"}, {7, "25.7X"}};
    for (const auto& c : cases)
        EXPECT_EQ(DlgSimulation::FormatZoomRatio(3 * 60 / c.fov), c.text) << c.fov;
}

TEST_F(InstrumentsTest, ZoomTapeFollowsTheFieldOfView) {
    Boot(false);
    ASSERT_EQ(sim().m_zoomTickImageList.size(), 15u);
    const float spacing = sim().m_zoomTickSpacing;
    auto y = [](int i) { return dynamic_cast<RectTransform*>(sim().m_zoomTickImageList[i]->transform())->anchoredPosition.y; };
    auto width = [](int i) { return dynamic_cast<RectTransform*>(sim().m_zoomTickImageList[i]->transform())->sizeDelta.x; };

    input().SetView(30);  // zoom 2: level 3, no offset
    sim().UpdateZoomScaleUI();
    EXPECT_EQ(sim().m_ScaleText_Text->text, "6X");
    EXPECT_NEAR(y(0), 7 * spacing, 1e-3);
    EXPECT_NEAR(y(7), 0, 1e-3);
    EXPECT_FLOAT_EQ(width(0), 30);  // b + i = 3: odd, minor
    EXPECT_FLOAT_EQ(width(1), 45);
    // Brightest at the centre, fading to the ends.
    EXPECT_GT(sim().m_zoomTickImageList[7]->color.a, sim().m_zoomTickImageList[0]->color.a);

    input().SetView(60 * std::exp2(-1.0f / 6));  // half a tick on
    sim().UpdateZoomScaleUI();
    EXPECT_NEAR(y(7), -spacing / 2, 1e-2);
}

TEST_F(InstrumentsTest, DraggingTheTapeDownOneTickZoomsInAThirdOfADoubling) {
    Boot(false);
    input().SetView(60);
    const float spacing = sim().m_zoomTickSpacing;
    // The centre of the tape on the 1920×1080 screen.
    Vector3 corners[4];
    sim().m_TicksText->GetWorldCorners(corners);
    const Vector2 centre((corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2);
    InputFeed::TouchBegin(0, centre);
    Frames(1);
    ASSERT_TRUE(sim().m_zoomDragActive);
    InputFeed::TouchMove(0, centre - Vector2(0, spacing));
    Frames(1);
    EXPECT_NEAR(input().GetView(), 60 * std::exp2(-1.0f / 3), 0.01);  // 47.6°
    InputFeed::TouchEnd(0, centre - Vector2(0, spacing));
    Frames(2);
    EXPECT_FALSE(sim().m_zoomDragActive);
    // The drag sets the zoom lock, not a turn of the sky.
    EXPECT_NEAR(input().view, 60 * std::exp2(-1.0f / 3), 0.01);
}

TEST_F(InstrumentsTest, GuideStraightAheadShowsNoArrow) {
    Boot(true);
    ASSERT_TRUE(DlgCompass::singleton().GetCompassState());
    sim().SetObserveTarget(root()->forward() * 777.0f, std::nullopt, false);  // a guide target only
    Frames(3);
    ASSERT_TRUE(sim().m_ObserveSearchGuide->gameObject()->activeSelf());
    EXPECT_EQ(sim().m_AngleText_Text->text, "0°");
    EXPECT_FALSE(sim().m_Arrow->gameObject()->activeSelf());
    EXPECT_FLOAT_EQ(sim().m_AngleText_Text->color.a, 0);

    // Far to the right: the arrow shows, turned to the right (negative roll), and the text fades in.
    sim().SetObserveTarget(SkyPoint(30, root()->rotation().eulerAngles().y + 60), std::nullopt, false);
    Frames(3);
    EXPECT_TRUE(sim().m_Arrow->gameObject()->activeSelf());
    float roll = sim().m_ArrowRoot->localRotation.eulerAngles().z;
    if (roll > 180) roll -= 360;
    EXPECT_LT(roll, -45);
    EXPECT_GT(sim().m_AngleText_Text->color.a, 0);
}

}  // namespace
}  // namespace skymap

namespace skymap {
namespace {

// True sizes from the bodies' radii and distances: Jupiter at 4.2356 AU shows 46.6″ (its
// opposition of January 2026), the Moon at 384 400 km 0.518°.
TEST(ObserveBodySizes, TrueDiametersAndTheNarrowFieldRule) {
    EXPECT_NEAR(DlgSimulation::TrueAngularDiameterDeg(PlanetName::JUPITER, 4.2356) * 3600, 46.6, 0.2);
    EXPECT_NEAR(DlgSimulation::TrueAngularDiameterDeg(PlanetName::MOON, 384400 / 149597870.7), 0.518, 0.001);
    EXPECT_NEAR(DlgSimulation::TrueAngularDiameterDeg(PlanetName::SUN, 1.0), 0.533, 0.001);
    const double jupiter = 46.6 / 3600;
    // Wide: the template's enlarged disc; narrower: the same share of the field; then true size.
    EXPECT_FLOAT_EQ(DlgSimulation::ObserveBodyDiameter(16.2f, jupiter, 30), 16.2f);
    EXPECT_FLOAT_EQ(DlgSimulation::ObserveBodyDiameter(16.2f, jupiter, 60), 16.2f);
    EXPECT_FLOAT_EQ(DlgSimulation::ObserveBodyDiameter(16.2f, jupiter, 15), 8.1f);
    // At 0.03° the disc spans 1477 × 46.6″ = 0.334 units: 43 % of the field's height.
    EXPECT_NEAR(DlgSimulation::ObserveBodyDiameter(16.2f, jupiter, 0.03f), 1477 * jupiter * Mathf::Deg2Rad, 1e-4);
}

}  // namespace
}  // namespace skymap

namespace skymap {
namespace {

TEST_F(InstrumentsTest, CompassHeadingSources) {
    Boot(false);
    Compass& c = Device::Current().compass;
    LocationService& loc = Device::Current().location;
    const struct {
        const char* name;
        LocationServiceStatus location;
        float magnetic, trueHeading, accuracy;
        double timestamp;
        std::optional<float> want;
    } cases[] = {
        {"true heading while the location service runs", LocationServiceStatus::Running, 100, 95, 5, 1, 95.0f},
        {"magnetic without the location service", LocationServiceStatus::Stopped, 100, 95, 5, 1, 100.0f},
        {"magnetic when the true heading is not a number", LocationServiceStatus::Running, 100, NAN, 5, 1, 100.0f},
        {"nothing out of range", LocationServiceStatus::Stopped, 400, 95, 5, 1, std::nullopt},
        {"a zero with no reading behind it is nothing", LocationServiceStatus::Stopped, 0, 0, -1, 0, std::nullopt},
        {"a real zero is north", LocationServiceStatus::Stopped, 0, 0, 5, 1, 0.0f},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        c.enabled = true;
        loc.SetStatus(k.location);
        c.magneticHeading = k.magnetic;
        c.trueHeading = k.trueHeading;
        c.headingAccuracy = k.accuracy;
        c.timestamp = k.timestamp;
        EXPECT_EQ(DlgSimulation::TryGetCompassHeading(), k.want);
    }
    c.enabled = false;
    EXPECT_EQ(DlgSimulation::TryGetCompassHeading(), std::nullopt);
}

}  // namespace
}  // namespace skymap
