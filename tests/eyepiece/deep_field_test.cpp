// The deep star field in a booted module: what a narrow field near the Pleiades draws against the
// file read on its own, the limit growing as the field narrows, and the reads spread over frames.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/Module.h"
#include "platform/services/device.h"
#include "platform/services/host.h"
#include "astro/Cele.h"
#include "sky/DeepStarField.h"
#include "sky/StarManager.h"
#include "view/InputManager.h"
#include "module_options.h"

namespace skymap {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kAlcyoneRa = 3 + 47 / 60.0 + 29.08 / 3600, kAlcyoneDec = 24 + 6 / 60.0 + 18.5 / 3600;

double SeparationDeg(double ra1, double dec1, double ra2, double dec2) {
    const double d = kPi / 180, a1 = ra1 * 15 * d, a2 = ra2 * 15 * d, d1 = dec1 * d, d2 = dec2 * d;
    const double s = std::sin((d2 - d1) / 2), t = std::sin((a2 - a1) / 2);
    return 2 * std::asin(std::sqrt(s * s + std::cos(d1) * std::cos(d2) * t * t)) / d;
}

class DeepField : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(SKYMAP_TEST_DEEP_STARS)) GTEST_SKIP() << "built without stellarium-data";
        DeepStarField::Enabled = true;
        module = std::make_unique<Module>(testing_support::TestModuleOptions("2026-01-15T12:00:00Z", &host));
        for (int i = 0; i < 8; ++i) module->Frame();
        ASSERT_TRUE(field().HasFile());
    }
    void TearDown() override {
        module.reset();
        DeepStarField::Enabled = true;
    }
    static DeepStarField& field() { return DeepStarField::singleton(); }
    static void Aim(double ra, double dec, float fov) {
        DeepStarField::View v;
        v.ra = ra, v.dec = dec, v.fov = fov;
        v.radius = float(std::atan(std::tan(fov * kPi / 360) * std::sqrt(1 + 16.0 / 9 * 16 / 9)) * 180 / kPi);
        field().SetViewForTests(v);
    }
    RecordingHost host;
    std::unique_ptr<Module> module;
};

// A 3° span on Alcyone: every star of the file within 1° down to 10.5, moved to the moment
// (26.04 Julian years after J2000), and none of the catalogue's stars twice.
TEST_F(DeepField, NarrowFieldOnThePleiadesDrawsTheFileStarsTo10_5) {
    Aim(kAlcyoneRa, kAlcyoneDec, 1.58f);
    field().LoadEverythingInView();
    EXPECT_FLOAT_EQ(field().CurrentLimit(), 10.5f);
    const auto shown = field().ShownNear(kAlcyoneRa, kAlcyoneDec, 1.0);

    // The file on its own, every tile of the sky.
    deep::File file;
    ASSERT_TRUE(file.Open(SKYMAP_TEST_DEEP_STARS));
    const double years = (2461056.0 - 2451545.0) / 365.25;  // JD of 2026-01-15 12:00 UT
    int expected = 0, faintest = 0;
    for (int z = 0; z < deep::Tiling::ZoneCount(); ++z)
        for (int b = 2; b < deep::kBands; ++b) {  // fainter than 8: never one of the catalogue's
            std::vector<deep::Star> stars;
            ASSERT_TRUE(file.ReadTile(z, b, stars));
            for (const auto& s : stars) {
                double ra, dec;
                deep::MoveStar(s, years, ra, dec);
                if (s.mag <= 10.5f && SeparationDeg(ra, dec, kAlcyoneRa, kAlcyoneDec) <= 1.0) ++expected;
            }
        }
    int got = 0, bright = 0;
    for (const auto& s : shown) {
        got += s.mag >= 8.0f;
        faintest += s.mag >= 10.0f;
        // Alcyone (2.87) and its bright sisters are the catalogue's stars, drawn by it alone.
        if (SeparationDeg(s.ra, s.dec, kAlcyoneRa, kAlcyoneDec) < 1.0 / 60 && s.mag < 4) ++bright;
    }
    EXPECT_GT(expected, 50);
    EXPECT_EQ(got, expected);
    EXPECT_GT(faintest, 15);
    EXPECT_EQ(bright, 0);
}

// The limit follows the field: the catalogue's 6.5 in the wide view (no deep star at all),
// deeper as the field narrows, 10.5 at the narrowest.
TEST_F(DeepField, LimitGrowsAsTheFieldNarrows) {
    struct Case {
        float fov, limit;
    } cases[] = {{90, 6.5f}, {40, 6.5f}, {20, 6.5f + 3.1f * 0.30103f}, {4, 9.6f}, {1, 10.5f}, {0.01f, 10.5f}};
    for (const auto& c : cases) EXPECT_NEAR(DeepStarField::LimitingMagnitude(c.fov), c.limit, 1e-4) << c.fov;

    Aim(kAlcyoneRa, kAlcyoneDec, 60);
    field().LoadEverythingInView();
    EXPECT_EQ(field().ShownStars(), 0);
    Aim(kAlcyoneRa, kAlcyoneDec, 20);  // limit 7.43: the two brightest bands only
    field().LoadEverythingInView();
    EXPECT_GT(field().ShownStars(), 0);
    for (const auto& s : field().ShownNear(kAlcyoneRa, kAlcyoneDec, 30)) ASSERT_LT(s.mag, 8.0f);

    DeepStarField::Enabled = false;  // render --stars classic
    field().LoadEverythingInView();
    EXPECT_EQ(field().ShownStars(), 0);
}

// The view the field reads from the camera is the catalogue's place it looks at.
TEST_F(DeepField, ReadsItsViewFromTheCamera) {
    module->Device().SetHasGyro(false);  // aimed by hand
    for (int i = 0; i < 5; ++i) module->Frame();
    const Vector3 local = _Cele::PlacedPosition(kAlcyoneRa, kAlcyoneDec);
    InputManager::singleton().SetLookAt(StarManager::singleton().StarsParentsTrans->rotation() * local, true);
    InputManager::singleton().SetView(2);
    for (int i = 0; i < 90; ++i) module->Frame();
    const DeepStarField::View& v = field().view();
    EXPECT_LT(SeparationDeg(v.ra, v.dec, kAlcyoneRa, kAlcyoneDec), 0.02) << v.ra << " " << v.dec;
    EXPECT_NEAR(v.fov, 2.0f, 0.01f);
    EXPECT_GT(v.radius, 1.9f);  // to the corner of a 16:9 screen
    EXPECT_GT(field().ShownStars(), 0);
}

// Near the horizon the deep stars are lifted by the refraction the catalogue's are (the precise
// model's default): 5° up, Bennett's 9.9′ (1/tan(h + 7.31/(h + 4.4)) minutes, h in degrees).
TEST_F(DeepField, RefractedLikeTheCatalogueStarsNearTheHorizon) {
    module->Device().SetHasGyro(false);
    for (int i = 0; i < 5; ++i) module->Frame();
    const float alt = 5.5f * 0.0174533f, az = 90 * 0.0174533f;
    InputManager::singleton().SetLookAt(Vector3(std::cos(alt) * std::sin(az), std::sin(alt), std::cos(alt) * std::cos(az)) * 777, true);
    InputManager::singleton().SetView(2);
    for (int i = 0; i < 90; ++i) module->Frame();  // a tick or more
    field().LoadEverythingInView();
    module->Frame();
    int checked = 0;
    Vector3 drawn, placed;
    for (int i = 0; i < 400 && field().ShownStarWorld(i, drawn, placed); ++i) {
        auto altitude = [](const Vector3& v) { return std::atan2(double(v.y), std::hypot(double(v.x), double(v.z))) * 180 / kPi; };
        const double h = altitude(drawn);
        if (h < 4.5 || h > 6.5) continue;
        const double bennett = 1 / std::tan((h + 7.31 / (h + 4.4)) * kPi / 180) / 60;  // degrees
        EXPECT_NEAR(altitude(drawn) - altitude(placed), bennett, 0.3 / 60) << h;
        ++checked;
    }
    EXPECT_GT(checked, 10);
}

// A new view is read a few tiles a frame, never all at once; the tiles left behind stay a while.
TEST_F(DeepField, TilesAreReadAFewAFrame) {
    Aim(12.5, -60, 2.0f);
    int frames = 0, most = 0, last = field().LoadedTiles();
    for (; frames < 40; ++frames) {
        module->Frame();
        const int now = field().LoadedTiles();
        most = std::max(most, now - last);
        last = now;
    }
    EXPECT_LE(most, DeepStarField::TilesPerFrame);
    const int loaded = field().LoadedTiles();
    field().LoadEverythingInView();
    EXPECT_EQ(field().LoadedTiles(), loaded);  // 40 frames read everything the view needs
    EXPECT_GT(field().ShownStars(), 100);
}

}  // namespace
}  // namespace skymap
