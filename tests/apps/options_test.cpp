// The option table, the strict number and moment readers, and the field-of-view geometry behind --span.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "apps/skymap/aim.h"
#include "apps/skymap/options.h"

namespace skymap::app {
namespace {

TEST(Numbers, OnlyPlainFiniteDecimalsAreTaken) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"30", true, 30},     {"-33.87", true, -33.87}, {"+5", true, 5},  {".5", true, 0.5},
        {"1e3", true, 1000},  {"2.5E-2", true, 0.025},  {"0x20", false, 0}, {"inf", false, 0},
        {"nan", false, 0},    {"1e400", false, 0},      {"", false, 0},   {" 5", false, 0},
        {"5 ", false, 0},     {"1e", false, 0},         {"-", false, 0},  {"12abc", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double v = -1;
        EXPECT_EQ(ParseDecimal(c.text, v), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value);
        }
    }
    long n = -1;
    EXPECT_TRUE(ParseWhole("720", n));
    EXPECT_EQ(n, 720);
    for (const char* bad : {"0x20", "1e3", "7.0", "", "+", "99999999999999999999"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseWhole(bad, n));
    }
}

TEST(Moments, ReadInstantAndZoneAndNameTheFaultyPart) {
    struct Case {
        const char* text;
        bool zoneRequired;
        const char* utc;   // expected instant, or null when refused
        const char* word;  // in the refusal
    };
    const Case cases[] = {
        {"2026-01-15T20:00:00+08:00", true, "2026-01-15T12:00:00Z", nullptr},
        {"2026-08-12T22:00:00-05:30", true, "2026-08-13T03:30:00Z", nullptr},
        {"2026-01-15T20:00Z", true, "2026-01-15T20:00:00Z", nullptr},
        {"2026-01-15T20:00:00", false, "2026-01-15T20:00:00Z", nullptr},  // no zone: UTC
        {"2024-02-29T00:00:00Z", true, "2024-02-29T00:00:00Z", nullptr},
        {"2026-13-40T00:00:00Z", true, nullptr, "month 13"},
        {"2026-02-29T00:00:00Z", true, nullptr, "day 29"},
        {"2026-01-15T24:00:00Z", true, nullptr, "hour 24"},
        {"2026-01-15T20:61:00Z", true, nullptr, "minute 61"},
        {"2026-01-15T20:00:00+15:00", true, nullptr, "zone"},
        {"2026-01-15T20:00:00", true, nullptr, "no zone"},
        {"2026-01-15T20:00:00Zjunk", true, nullptr, "unexpected"},
        {"15.01.2026", true, nullptr, "not an ISO 8601 time"},
        {"tonight", false, nullptr, "not an ISO 8601 time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string why;
        std::optional<Moment> m = ParseMoment(c.text, c.zoneRequired, &why);
        ASSERT_EQ(m.has_value(), c.utc != nullptr) << why;
        if (m) {
            EXPECT_EQ(m->utc.ToIso8601(), c.utc);
        } else {
            EXPECT_NE(why.find(c.word), std::string::npos) << why;
        }
    }
    const Moment m = *ParseMoment("2026-01-15T20:00:00+08:00", true, nullptr);
    EXPECT_EQ(FormatMoment(m.utc, m.offset), "2026-01-15T20:00:00+08:00");
}

TEST(FieldOfView, SpanFollowsTheCameraBehindTheSphereCentre) {
    constexpr double kPi = 3.14159265358979323846;
    // Independent values for a camera 700 behind the centre of the 777 sphere:
    // - a 180° span ends straight above the centre, at (777, 0) seen from (0, -700): half the
    //   field is atan(777 / 700);
    // - a 90° span ends at 777·(sin 45°, cos 45°): half the field is atan(549.422 / 1249.422) = 23.7370°;
    // - a narrow field sees a sky angle θ at 777·θ off the axis, 1477 away: span / fov → 1477 / 777.
    const double fov180 = 2 * std::atan(777.0 / 700.0) * 180 / kPi;
    EXPECT_NEAR(SpanFromFov(fov180, 700, 777), 180, 1e-9);
    EXPECT_NEAR(FovFromSpan(180, 700, 777), fov180, 1e-9);
    EXPECT_NEAR(SpanFromFov(47.4739, 700, 777), 90, 0.001);
    EXPECT_NEAR(SpanFromFov(0.01, 700, 777) / 0.01, 1477.0 / 777.0, 1e-6);
    // The module's own geometry is that one.
    EXPECT_NEAR(ModuleFovFromSpan(180), fov180, 1e-4);
    for (double span : {0.01, 7.6, 60.0, 150.0, 220.0}) {
        SCOPED_TRACE(span);
        EXPECT_NEAR(SpanFromModuleFov(ModuleFovFromSpan(span)), span, 1e-6 * span + 1e-9);
    }
}

// Runs Parse on a command line and returns its status (-1: go on) with what it printed.
struct Outcome {
    int status;
    std::string out, err;
};
Outcome ParseLine(Options& o, std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::optional<int> rc = o.Parse(int(argv.size()), argv.data());
    Outcome r{rc.value_or(-1), testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
    return r;
}

TEST(Options, ParseTakesEachFormAndRefusesWithTheCause) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* word;  // in stderr (a refusal) or stdout (help)
    };
    const Case cases[] = {
        {{"t", "--lat", "-33.9", "-o", "a.png"}, -1, ""},
        {{"t", "--lat=-33.9", "--output=a.png", "--flag"}, -1, ""},
        {{"t", "--help"}, 0, "usage: skymap t"},
        {{"t", "-o", "a.png", "-h", "--bogus"}, 0, "--lat D"},  // help wins, even before a fault
        {{"t", "--lat", "1", "--lat", "2", "-o", "a.png"}, 64, "given twice"},
        {{"t", "--lat"}, 64, "needs a value"},
        {{"t", "--lat", "91", "-o", "a.png"}, 64, "-90..90"},
        {{"t", "--flag=1", "-o", "a.png"}, 64, "takes no value"},
        {{"t", "--bogus", "-o", "a.png"}, 64, "unknown option --bogus"},
        {{"t", "stray", "-o", "a.png"}, 64, "unexpected argument"},
        {{"t", "--lat", "1"}, 64, "--output FILE is required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "");
        std::optional<double> lat;
        std::optional<std::string> out;
        bool flag = false;
        Options o("t", "A test command.");
        o.Real("--lat", "D", -90, 90, lat, "latitude").Flag("--flag", flag, "a switch");
        o.Text("--output", "FILE", out, "output").Alias("-o", "--output").Required();
        Outcome r = ParseLine(o, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        const std::string& text = c.status == 0 ? r.out : r.err;
        EXPECT_NE(text.find(c.word), std::string::npos) << text;
        if (c.status == 64) {
            EXPECT_NE(r.err.find("usage: skymap t"), std::string::npos);
        }
        if (c.status == -1) {
            EXPECT_DOUBLE_EQ(*lat, -33.9);
            EXPECT_EQ(*out, "a.png");
        }
    }
}

}  // namespace
}  // namespace skymap::app
