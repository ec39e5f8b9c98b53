// Location: the angle and number texts, the height read from a terrain reply, the elevation
// request to a Tilequery-shaped stand-in on loopback (its token never logged), and the device fix
// that gives up on a failed or silent service.
#include "LoopbackServers.h"
#include "NetFixture.h"
#include "astro/Cele.h"
#include "astro/CelestialCoordinates.h"
#include "hud/DlgMenu_landscape.h"
#include "platform/services/device.h"
#include "module_options.h"

namespace skymap {
namespace {

using testing::StandIn;

// The sign chooses the letter and the digits come from the absolute value, so -122.5125 gives W
// with 0.5125 · 60 = 30.75, hence 30′, and 0.75 · 60 = 45″. Zero falls on the W and S side.
TEST(LocationTexts, AnglesInDegreesMinutesAndSeconds) {
    struct Case {
        float v;
        bool longitude;
        const char* text;
    };
    // By hand: 0.3° = 18′; 0.9° = 54′; 0.875° = 52.5′ = 52′30″; 0.5125° = 30′45″.
    const Case cases[] = {
        {116.3f, true, "E：116°18′0″"},  {39.9f, false, "N：39°54′0″"}, {-33.875f, false, "S：33°52′30″"},
        {0.f, true, "W：0°0′0″"},       {0.f, false, "S：0°0′0″"},     {-122.5125f, true, "W：122°30′45″"},
        {151.2093f, true, "E：151°12′33″"},  // 0.2093° = 12.558′ = 12′33.48″
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.longitude ? AutoPositionManager::GetLongitudeValue(c.v) : AutoPositionManager::GetLatitudeValue(c.v),
                  c.text);
    }
    int d, m, s;
    // The sign is dropped here too: -33.875 becomes 33|52|30.
    EXPECT_EQ(AutoPositionManager::ChangeValue(-33.875f), "33|52|30");
    // ASSERT, because d, m and s have no value until a successful call writes them, and the next
    // line reads them.
    ASSERT_TRUE(AutoPositionManager::LgetValid("33|52|30", d, m, s));
    // Packs the three parts into one number for a single comparison: 33 · 10000 + 52 · 100 + 30 =
    // 335230.
    EXPECT_EQ(d * 10000 + m * 100 + s, 335230);
    // In order: too few parts, too many parts, letters, an empty first part, and no text.
    for (const char* bad : {"33|52", "33|52|30|1", "a|b|c", "|52|30", ""}) EXPECT_FALSE(AutoPositionManager::LgetValid(bad, d, m, s)) << bad;
}

TEST(LocationTexts, GeneralNumbersAndTypedNumbers) {
    EXPECT_EQ(AutoPositionManager::FormatNumber(116.3f), "116.3");
    EXPECT_EQ(AutoPositionManager::FormatNumber(39.9f), "39.9");
    EXPECT_EQ(AutoPositionManager::FormatNumber(52.5f), "52.5");
    EXPECT_EQ(AutoPositionManager::FormatNumber(0.f), "0");
    EXPECT_EQ(AutoPositionManager::FormatNumber(-33.875f), "-33.875");
    EXPECT_EQ(AutoPositionManager::FormatNumber(120.f), "120");
    // Seven digits must stay plain; printf's %g, with its default six, would turn this into
    // 1.23457e+06.
    EXPECT_EQ(AutoPositionManager::FormatNumber(1234567.f), "1234567");
    float v = 0;
    for (const char* good : {"39.9", " -33.875 ", "1e2", "+5"}) EXPECT_TRUE(AutoPositionManager::TryParseNumber(good, v)) << good;
    // strtof by itself would accept nan, inf and 0x10, and would stop quietly before the N of
    // 39.9N, so these need refusing separately. 1e99 is a well-formed number but exceeds the float
    // maximum of about 3.4e38.
    for (const char* bad : {"", "abc", "39.9N", "nan", "inf", "0x10", "1e99", "  "})
        EXPECT_FALSE(AutoPositionManager::TryParseNumber(bad, v)) << bad;
}

// The height is found as text, not through a strict JSON parse: the last input has a trailing
// comma and still gives -12.5. Where ele is followed directly by a closing brace, the result is 0,
// the same as for a reply without features.
TEST(LocationTexts, HeightFromTheTerrainReply) {
    EXPECT_EQ(DlgMenu_landscape::GetHeightByJson(R"({"features":[{"properties":{"ele":120,"index":2}}]})"), 120.f);
    EXPECT_EQ(DlgMenu_landscape::GetHeightByJson(R"({"features":[{"properties":{"ele":120}}]})"), 0.f);
    EXPECT_EQ(DlgMenu_landscape::GetHeightByJson(R"({"features":[]})"), 0.f);
    EXPECT_EQ(DlgMenu_landscape::GetHeightByJson(R"({"ele":-12.5,"ele":3,})"), -12.5f);  // the first key
}

class Location : public testing::NetFixture {};

// A 96-character token, as the terrain service issues them.
const std::string kToken = "pk.secretTOKEN" + std::string(82, 'x');

TEST_F(Location, DeviceFixAsksTheTerrainServiceAndTheInfoLineShowsTheHeight) {
    StandIn terrain([](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"ele":120,)"
                        R"("index":0,"tilequery":{"distance":0,"layer":"contour"}}}]})",
                        "application/json");
    });
    // Set before Boot so that the module sees them from its first frame. The fixture's TearDown
    // clears just the star server's address, so the test unsets these two itself.
    setenv("SKYMAP_TERRAIN_URL", terrain.url().c_str(), 1);
    setenv("SKYMAP_TERRAIN_TOKEN", kToken.c_str(), 1);
    // The flag is static and outlives the module, so its old value is kept and put back at the
    // end.
    const bool logging = CustomDebug::enableLogging;
    CustomDebug::enableLogging = true;  // every line the module can write
    LogCapture log;
    Boot("");
    module->Device().SetLocationFix(-33.875f, 151.2f);
    DlgMenu_landscape& menu = DlgMenu_landscape::singleton();
    // The height comes with the HTTP reply, later than the fix itself, so once it is 120 the
    // position checks below can run without another wait.
    ASSERT_TRUE(RunUntil([&] { return menu.m_height == 120.f; }));
    EXPECT_EQ(menu.m_latitude, -33.875f);
    EXPECT_EQ(_Cele::m_latitude, -33.875f);
    const std::string line = menu.InfoLine(*DateTime::ParseIso8601("2026-01-15T19:00:00"));
    EXPECT_EQ(line, "2026-01-15 19:00:00    E：151°12′0″    S：33°52′30″    ALT：120m");
    // A height of 0 counts as unknown: the ALT part disappears together with the spaces before it.
    menu.m_height = 0;
    EXPECT_EQ(menu.InfoLine(*DateTime::ParseIso8601("2026-01-15T19:00:00")),
              "2026-01-15 19:00:00    E：151°12′0″    S：33°52′30″");
    ASSERT_EQ(terrain.requests().size(), 1u);
    EXPECT_EQ(terrain.requests()[0], "/v4/mapbox.mapbox-terrain-v2/tilequery/151.2,-33.875.json?access_token=" + kToken + "&");
    // Destroyed before the log is searched, so that lines written during shutdown are checked as
    // well.
    module.reset();
    CustomDebug::enableLogging = logging;
    unsetenv("SKYMAP_TERRAIN_URL");
    unsetenv("SKYMAP_TERRAIN_TOKEN");
    // Without any captured line the loop below would pass having checked nothing.
    ASSERT_FALSE(log.lines().empty());
    for (const auto& l : log.lines()) EXPECT_EQ(l.text.find("secretTOKEN"), std::string::npos) << l.text;
}

// The error body carries "ele":5 followed by a comma, which the height reader would accept, so the
// HTTP status has to stop it before the body is read for a height.
TEST_F(Location, TerrainErrorKeepsTheHeightAndNeverLogsTheToken) {
    StandIn terrain([](const httplib::Request&, httplib::Response& res) {
        res.status = 401;
        res.set_content(R"({"message":"Not Authorized - Invalid Token","ele":5,})", "application/json");
    });
    setenv("SKYMAP_TERRAIN_URL", terrain.url().c_str(), 1);
    setenv("SKYMAP_TERRAIN_TOKEN", kToken.c_str(), 1);
    LogCapture log;
    Boot("");
    DlgMenu_landscape& menu = DlgMenu_landscape::singleton();
    // 7 is neither the 0 of an unknown height nor the 5 in the error body, so a reset and a
    // wrongly used reply would both show.
    menu.m_height = 7;
    module->Device().SetLocationFix(48.86f, 2.35f);
    ASSERT_TRUE(RunUntil([&] { return terrain.requests().size() == 1 && WebRequest::pendingCount() == 0; }));
    module->Frame();
    EXPECT_EQ(menu.m_height, 7.f);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "HTTP 401"));
    for (const auto& l : log.lines()) EXPECT_EQ(l.text.find("secretTOKEN"), std::string::npos) << l.text;
    module.reset();
    unsetenv("SKYMAP_TERRAIN_URL");
    unsetenv("SKYMAP_TERRAIN_TOKEN");
}

TEST_F(Location, DeviceFixGivesUpOnAFailedOrSilentServiceAndNeverMovesToZero) {
    struct Case {
        const char* name;
        void (*setup)(SimulatedDevice&);
        int frames;
    };
    const Case cases[] = {
        {"permission refused: Failed",
         [](SimulatedDevice& d) {
             // A usable fix is set as well, so a module that ignored the refusals would move to
             // 48.86, 2.35 and fail the checks.
             d.SetPermissionAnswer(Permission::FineLocation, PermissionAnswer::Refused);
             d.SetPermissionAnswer(Permission::CoarseLocation, PermissionAnswer::Refused);
             d.SetLocationFix(48.86f, 2.35f);
         },
         60},
        {"no fix for ever: time-out", [](SimulatedDevice& d) { d.SetLocationStartDelay(1e6f); }, 31 * 30},
        {"a fix of exactly 0, 0", [](SimulatedDevice& d) { d.SetLocationFix(0, 0); }, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Boot is not used because it runs frames until loading ends, and the device has to be set
        // up before the first one.
        ModuleOptions o = testing_support::TestModuleOptions("2026-01-15T11:00:00Z", &host);
        module = std::make_unique<Module>(o);
        c.setup(module->Device());
        // A fixed number of frames, since the expected outcome is that the position does not
        // change and there is no event to wait for.
        for (int i = 0; i < c.frames; ++i) module->Frame();
        EXPECT_FALSE(AutoPositionManager::singleton().DataState);
        EXPECT_EQ(Device::Current().location.status(), LocationServiceStatus::Stopped);
        EXPECT_FLOAT_EQ(_Cele::m_latitude, 39.9f);
        EXPECT_FLOAT_EQ(_Cele::m_longitude, 116.3f);
        // Assigning a new module over a live one would construct the second before destroying the
        // first, so the old one goes first.
        module.reset();
    }
}

}  // namespace
}  // namespace skymap

namespace skymap {
namespace {

// Takes latitude before longitude, while the routine it calls wants longitude first. It reads the
// module's clock, so call it after advancing the time. Right ascension is in hours, declination in
// degrees.
Vector3 SkyDirection(double ra, double dec, float lat, float lon) {
    const AltAz h = CelestialCoordinates::CalculateHorizontalCoordinatesStar(lon, lat, ra, dec, Clock::Current().UtcNow());
    return _Cele::AltAz2Position(h.altitude, h.azimuth).normalized();
}

// The Milky Way turns with the star field and nothing else: after a fix and an hour, its
// equinox and pole axes point where the fixed-star routine puts them.
TEST_F(Location, MilkyWayFollowsTheSkyAfterAFixAndAnHour) {
    model = "classic";  // the expected directions are the classic fixed-star routine's
    Boot("");
    module->Device().SetLocationFix(-33.87f, 151.21f);
    ASSERT_TRUE(RunUntil([] { return AutoPositionManager::singleton().DataState; }));
    SceneObject* galaxy = Scene::Current().Find("Stars/Galaxy");
    ASSERT_NE(galaxy, nullptr);
    for (double hours : {0.0, 1.0}) {
        SCOPED_TRACE(hours);
        module->Clock()->AdvanceSeconds(hours * 3600);
        for (int i = 0; i < 31; ++i) module->Frame();
        const Quaternion r = galaxy->transform()->rotation();
        EXPECT_LT(Vector3::Angle(r * Vector3(0, 0, 1), SkyDirection(0, 0, -33.87f, 151.21f)), 0.1f);
        EXPECT_LT(Vector3::Angle(r * Vector3(0, 1, 0), SkyDirection(0, 90, -33.87f, 151.21f)), 0.1f);
    }
}

}  // namespace
}  // namespace skymap

namespace skymap {
namespace {

TEST_F(Location, ReverseGeocodingSendsThePositionAndNeverLogsTheKey) {
    StandIn geocoder([](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"status":0,"result":{"formatted_address":"北京市"}})", "application/json");
    });
    const std::string key = "ak" + std::string(28, 'k') + "ZZ";  // 32 characters
    setenv("SKYMAP_GEOCODE_URL", geocoder.url().c_str(), 1);
    setenv("SKYMAP_GEOCODE_KEY", key.c_str(), 1);
    const bool logging = CustomDebug::enableLogging;
    CustomDebug::enableLogging = true;
    LogCapture log;
    Boot("");
    // No device fix is given, so the request carries the default position, 39.9, 116.3, here with
    // latitude first.
    DlgMenu_landscape::singleton().SetMap();
    ASSERT_TRUE(RunUntil([&] { return geocoder.requests().size() == 1 && WebRequest::pendingCount() == 0; }));
    module->Frame();
    EXPECT_EQ(geocoder.requests()[0],
              "/reverse_geocoding/v3?ak=" + key + "&coordtype=wgs84ll&location=39.9,116.3&output=json&");
    EXPECT_TRUE(log.Contains("北京市"));  // the reply goes to the log, nothing else uses it
    module.reset();
    CustomDebug::enableLogging = logging;
    unsetenv("SKYMAP_GEOCODE_URL");
    unsetenv("SKYMAP_GEOCODE_KEY");
    for (const auto& l : log.lines()) EXPECT_EQ(l.text.find(key), std::string::npos) << l.text;
}

}  // namespace
}  // namespace skymap
