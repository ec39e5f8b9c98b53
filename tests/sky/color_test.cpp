// Spectral type → temperature → colour.
#include <gtest/gtest.h>

#include "sky/StarColorConverter.h"

namespace skymap {
namespace {

using SCC = StarColorConverter;

struct TypeCase {
    const char* text;
    char letter;
    float subclass;
    float kelvin;
};

// Temperatures from the class table: hot + (cool − hot) × subclass / 10.
constexpr TypeCase kTypes[] = {
    {"K0III", 'K', 0, 5300},
    {"B9.5V", 'B', 9.5f, 33000 - 23000 * 0.95f},
    {"G2V", 'G', 2, 5860},
    {"M", 'M', 5, 3100},                   // letter only: subclass 5
    {"k5", 'K', 5, 4600},                  // lower case reads as upper
    {"  A0 V  ", 'A', 0, 10000},
    {"F7V+K2III", 'F', 7, 7300 - 1300 * 0.7f},  // composite: first component only
    {"sdB5", 'S', 5, 3100},                // the S of "SD" qualifies first; next is not a digit
    {"A 2", 'A', 2, 10000 - 2700 * 0.2f},  // white space before the subclass
    {"G2.5", 'G', 2.5f, 6000 - 700 * 0.25f},
    {"K5.", 'K', 5, 4600},                 // a point without a digit is not part of the subclass
    {"M12", 'M', 1, 3900 - 1600 * 0.1f},   // one digit only
    {"XB2 G8", 'G', 8, 6000 - 700 * 0.8f}, // B follows a letter, so G is the first that qualifies
    {"天狼B1", 'B', 1, 33000 - 2300},      // after a non-Latin character the letter qualifies
};

TEST(StarColor, ClassAndTemperatureFromTheTypeText) {
    for (const auto& c : kTypes) {
        SCOPED_TRACE(c.text);
        auto cls = SCC::ParseSpectralClass(c.text);
        ASSERT_TRUE(cls.has_value());
        EXPECT_EQ(cls->letter, c.letter);
        EXPECT_FLOAT_EQ(cls->subclass, c.subclass);
        EXPECT_NEAR(*SCC::TemperatureOf(c.text), c.kelvin, 0.01f);
        const Color want = SCC::ClampOpaque(SCC::AdjustSaturation(SCC::KelvinToRGB(c.kelvin), 1.5f));
        const Color got = SCC::GetColorFromSpectralType(c.text, 1.5f);
        EXPECT_NEAR(got.r, want.r, 1e-5f);
        EXPECT_NEAR(got.g, want.g, 1e-5f);
        EXPECT_NEAR(got.b, want.b, 1e-5f);
        EXPECT_EQ(got.a, 1.f);
    }
}

TEST(StarColor, UnreadableTypesGiveWhite) {
    const Color white(1, 1, 1, 1);
    for (const char* text : {"", "   ", "XYZ", "123", "+K2", "QR9"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(SCC::ParseSpectralClass(text).has_value());
        EXPECT_TRUE(SCC::GetColorFromSpectralType(text) == white);
    }
}

TEST(StarColor, HotTypesClampAtFortyThousandKelvin) {
    const Color at40000 = SCC::KelvinToRGB(40000);
    for (const char* text : {"O5", "O0", "WN7", "W"}) {
        SCOPED_TRACE(text);
        EXPECT_GT(*SCC::TemperatureOf(text), 40000.f);
        EXPECT_TRUE(SCC::KelvinToRGB(*SCC::TemperatureOf(text)) == at40000);
    }
    EXPECT_TRUE(SCC::KelvinToRGB(500) == SCC::KelvinToRGB(1000));
}

struct KelvinCase {
    float kelvin;
    float r, g, b;
};

// Reference values worked from the published approximation (8-bit scale, divided by 255).
constexpr KelvinCase kKelvin[] = {
    {1000, 1.f, (99.4708f * 2.302585f - 161.11957f) / 255.f, 0.f},
    {6600, 1.f, 1.f, 1.f},
    {40000, 329.69873f * 0.460039f / 255.f, 288.12216f * 0.643926f / 255.f, 1.f},
};

TEST(StarColor, KelvinToRgbFollowsTheApproximation) {
    for (const auto& c : kKelvin) {
        SCOPED_TRACE(c.kelvin);
        const Color got = SCC::KelvinToRGB(c.kelvin);
        EXPECT_NEAR(got.r, c.r, 2e-3f);
        EXPECT_NEAR(got.g, c.g, 2e-3f);
        EXPECT_NEAR(got.b, c.b, 2e-3f);
        EXPECT_EQ(got.a, 1.f);
    }
    // Hot stars are blue-white, cool ones orange.
    const Color hot = SCC::GetColorFromSpectralType("B8Ia"), cool = SCC::GetColorFromSpectralType("M1Ia");
    EXPECT_GT(hot.b, hot.r);
    EXPECT_GT(cool.r, cool.g);
    EXPECT_GT(cool.g, cool.b);
}

TEST(StarColor, SpectralTypesGiveTheirFixedColours) {
    // Worked by hand from the class temperatures, Tanner Helland's published approximation and the
    // 1.5 saturation push; from F5 down every channel but red depends on the temperature.
    struct Case {
        const char* type;
        float r, g, b;
    };
    const Case cases[] = {
        {"B0V", 0.5540f, 0.7445f, 1.f},    {"A0V", 0.7605f, 0.8568f, 1.f},   {"F5V", 1.f, 0.9782f, 1.f},
        {"G2V", 1.f, 0.9530f, 0.8889f},    {"K0III", 1.f, 0.9106f, 0.8055f}, {"K5III", 1.f, 0.8510f, 0.6840f},
        {"M0III", 1.f, 0.7816f, 0.5351f},  {"M5III", 1.f, 0.6857f, 0.3104f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const Color got = SCC::GetColorFromSpectralType(c.type);
        EXPECT_NEAR(got.r, c.r, 3e-3f);
        EXPECT_NEAR(got.g, c.g, 3e-3f);
        EXPECT_NEAR(got.b, c.b, 3e-3f);
        EXPECT_EQ(got.a, 1.f);
    }
}

TEST(StarColor, SaturationMovesAwayFromGreyOfEqualLuminance) {
    const Color grey(0.5f, 0.5f, 0.5f, 0.25f);
    EXPECT_TRUE(SCC::AdjustSaturation(grey, 3) == grey);
    const Color c(0.7f, 0.6f, 0.5f, 1);
    EXPECT_TRUE(SCC::AdjustSaturation(c, 1) == c);
    const Color pushed = SCC::AdjustSaturation(c, 1.5f);
    const float y = 0.2126f * 0.7f + 0.7152f * 0.6f + 0.0722f * 0.5f;
    EXPECT_NEAR(pushed.r, y + (0.7f - y) * 1.5f, 1e-6f);
    EXPECT_NEAR(pushed.b, y + (0.5f - y) * 1.5f, 1e-6f);
    EXPECT_EQ(SCC::AdjustSaturation(Color(1, 0, 0, 1), 10).g, 0.f);  // clamped to 0..1
    EXPECT_TRUE(SCC::ClampOpaque(Color(2, -1, 0.5f, 0)) == Color(1, 0, 0.5f, 1));
}

TEST(StarColor, BVIndexGoesFromBlueToRed) {
    const Color blue = SCC::BVToColor(-0.3f), sun = SCC::BVToColor(0.65f), red = SCC::BVToColor(1.8f);
    EXPECT_GT(blue.b, blue.r);
    EXPECT_GT(red.r, red.b);
    EXPECT_NEAR(sun.r, 1.f, 1e-6f);
    EXPECT_TRUE(SCC::BVToColor(5) == SCC::BVToColor(2));  // clamped index
}

}  // namespace
}  // namespace skymap
