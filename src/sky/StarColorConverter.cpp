/*
 * Turns a spectral type text or a B-V colour index into a display colour. Both routes first reach
 * a temperature in kelvin, then share KelvinToRGB, AdjustSaturation and ClampOpaque in that order.
 * The text route goes through ParseSpectralClass and EstimateEffectiveTemperature, and falls back
 * to white when no class letter is found. Nothing is stored between calls, so the order of calls
 * does not matter.
 */
#include "sky/StarColorConverter.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace skymap {
namespace {

const Color kWhite(1, 1, 1, 1);

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUpperOrDigit(char c) { return (c >= 'A' && c <= 'Z') || IsDigit(c); }
bool IsClassLetter(char c) {
    for (char k : std::string_view("OBAFGKMWCSDLTY"))
        if (c == k) return true;
    return false;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// The pattern (?<![A-Z0-9])([OBAFGKMWCSDLTY])\s*([0-9](?:\.[0-9])?)? on the upper-cased text,
// first match: a class letter not preceded by a letter or digit, optional white space, then an
// optional subclass of one digit with an optional point and one more digit.
std::optional<StarColorConverter::SpectralClass> StarColorConverter::ParseSpectralClass(std::string_view spectralType) {
    std::string_view trimmed = Trim(spectralType);
    if (trimmed.empty()) return std::nullopt;
    std::string text(trimmed);
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');  // ASCII only: culture-independent
    // Only the part before the first plus sign is read: "G5III+A2" is treated as "G5III".
    if (auto plus = text.find('+'); plus != std::string::npos) text = std::string(Trim(std::string_view(text).substr(0, plus)));

    for (size_t i = 0; i < text.size(); ++i) {
        if (!IsClassLetter(text[i])) continue;
        // A letter inside a longer run is not a class: "XK2" yields nothing, because K follows X.
        if (i > 0 && IsUpperOrDigit(text[i - 1])) continue;
        size_t j = i + 1;
        while (j < text.size() && IsSpace(text[j])) ++j;
        // Without a digit the middle of the class is assumed: "K" gives 4600, halfway between 5300
        // and 3900.
        float subclass = 5;
        if (j < text.size() && IsDigit(text[j])) {
            size_t len = 1;
            // The point counts only when a digit follows it: "B9.5V" reads 9.5, while "B9." reads
            // 9.
            if (j + 2 < text.size() && text[j + 1] == '.' && IsDigit(text[j + 2])) len = 3;
            const std::string group = text.substr(j, len);
            char* end = nullptr;
            const float v = std::strtof(group.c_str(), &end);
            if (end && *end == '\0' && std::isfinite(v)) subclass = Clamp(v, 0.f, 9.9f);
        }
        return SpectralClass{text[i], subclass};
    }
    return std::nullopt;
}

std::optional<float> StarColorConverter::TemperatureOf(std::string_view spectralType) {
    auto cls = ParseSpectralClass(spectralType);
    if (!cls) return std::nullopt;
    // The subclass becomes a fraction from the hot end of the class to the cool end: B9.5 is 0.95,
    // which gives 33000 - 23000 * 0.95 = 11150.
    return EstimateEffectiveTemperature(cls->letter, Clamp(cls->subclass / 10.f, 0.f, 1.f));
}

Color StarColorConverter::GetColorFromSpectralType(std::string_view spectralType, float m) {
    auto t = TemperatureOf(spectralType);
    if (!t) return kWhite;
    return ClampOpaque(AdjustSaturation(KelvinToRGB(*t), m));
}

Color StarColorConverter::BVToColor(float bv, float m) {
    // The lower limit keeps b at -0.368 or above, so both divisors below stay positive. An index
    // of 0.65 gives b = 0.598 and about 5780 kelvin.
    const float b = Clamp(bv, -0.4f, 2.f) * 0.92f;
    const float t = 4600.f * (1.f / (b + 1.7f) + 1.f / (b + 0.62f));
    return ClampOpaque(AdjustSaturation(KelvinToRGB(t), m));
}

float StarColorConverter::EstimateEffectiveTemperature(char cls, float t) {
    float hot, cool;
    switch (cls) {
        case 'O': hot = 50000; cool = 33000; break;
        case 'B': hot = 33000; cool = 10000; break;
        case 'A': hot = 10000; cool = 7300; break;
        case 'F': hot = 7300; cool = 6000; break;
        case 'G': hot = 6000; cool = 5300; break;
        case 'K': hot = 5300; cool = 3900; break;
        case 'M': hot = 3900; cool = 2300; break;
        case 'W': hot = 80000; cool = 30000; break;
        case 'C': hot = 3500; cool = 2500; break;
        case 'S': hot = 3500; cool = 2700; break;
        case 'D': hot = 40000; cool = 10000; break;
        case 'L': hot = 2100; cool = 1300; break;
        case 'T': hot = 1300; cool = 600; break;
        case 'Y': hot = 600; cool = 250; break;
        // Every letter the parser accepts has a case above, so only a direct caller with another
        // letter gets this value.
        default: return 5800;
    }
    // Linear between the two ends: G with t = 0.2 gives 6000 - 700 * 0.2 = 5860.
    return hot + (cool - hot) * t;
}

// Tanner Helland's black-body approximation.
Color StarColorConverter::KelvinToRGB(float kelvin) {
    // The fit works in hundreds of kelvin. Classes beyond the range share its end colours, so a W
    // star at 80000 looks like one at 40000, and all Y stars look like 1000.
    const float t = Clamp(kelvin, 1000.f, 40000.f) / 100.f;
    // The power is evaluated only above 66, which keeps its base t - 60 positive.
    const float red = t <= 66.f ? 255.f : Clamp(329.69873f * std::pow(t - 60.f, -0.13320476f), 0.f, 255.f);
    const float green = Clamp(t <= 66.f ? 99.4708f * std::log(t) - 161.11957f
                                        : 288.12216f * std::pow(t - 60.f, -0.075514846f),
                              0.f, 255.f);
    float blue;
    // The ends are handled first, so the logarithm below sees only t between 19 and 66.
    if (t >= 66.f) blue = 255.f;
    else if (t <= 19.f) blue = 0.f;
    else blue = Clamp(138.51773f * std::log(t - 10.f) - 305.0448f, 0.f, 255.f);
    return Color(red / 255.f, green / 255.f, blue / 255.f, 1.f);
}

Color StarColorConverter::AdjustSaturation(Color c, float m) {
    // Luminance weights that add up to 1, so a grey stays grey. Each channel is moved away from y
    // by the factor m: 0 gives grey, 1 changes nothing. With 1.5, the colour (1, 0.8, 0.6) has y
    // of about 0.828 and becomes roughly (1, 0.786, 0.486).
    const float y = 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
    auto push = [&](float ch) { return Clamp(y + (ch - y) * m, 0.f, 1.f); };
    return Color(push(c.r), push(c.g), push(c.b), c.a);
}

Color StarColorConverter::ClampOpaque(Color c) {
    return Color(Clamp(c.r, 0.f, 1.f), Clamp(c.g, 0.f, 1.f), Clamp(c.b, 0.f, 1.f), 1.f);
}

}  // namespace skymap
