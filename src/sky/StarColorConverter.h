// Star colour from a spectral type text (K0III, B9.5V, …): class letter and subclass give an
// effective temperature, a black-body approximation gives the colour, the saturation is pushed
// out and the result is opaque. Stateless; single precision; any failure gives white.
#pragma once

#include <optional>
#include <string_view>

#include "platform/core/math.h"

namespace skymap {

class StarColorConverter {
public:
    static constexpr float DefaultSaturationMultiplier = 1.5f;

    static Color GetColorFromSpectralType(std::string_view spectralType,
                                          float saturationMultiplier = DefaultSaturationMultiplier);
    static Color BVToColor(float bv, float saturationMultiplier = DefaultSaturationMultiplier);
    static float EstimateEffectiveTemperature(char cls, float tHotToCold01);
    static Color KelvinToRGB(float kelvin);
    static Color AdjustSaturation(Color c, float multiplier);
    static Color ClampOpaque(Color c);

    // The class letter and subclass the type text reads as (subclass 5 when absent), or nothing
    // when no class letter qualifies.
    struct SpectralClass {
        char letter;
        float subclass;
    };
    static std::optional<SpectralClass> ParseSpectralClass(std::string_view spectralType);
    // The temperature the type text reads as; nothing when it gives white.
    static std::optional<float> TemperatureOf(std::string_view spectralType);
};

}  // namespace skymap
