// The telescope record the host sends with "getFocus": the user's eyepieces, the one in use, the
// telescope's focal length and whether the host is in observe mode.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skymap {

struct TelescopeData {
    std::vector<float> eyepieceList;  // mm
    float selectedEyepiece = 0;       // mm
    float selectedObjective = 0;      // carried, not used
    float selectedFocalDistance = 0;  // mm
    int isObserve = 0;                // 1 = observe mode

    // Reads and checks a record: a JSON object whose present keys have the right types, finite
    // numbers, an eyepiece and a focal length above 0 and a non-empty list of positive eyepieces.
    // A record that would put a zero or non-finite field of view on the camera is refused, with
    // the reason in `why`.
    static std::optional<TelescopeData> Parse(std::string_view json, std::string* why = nullptr);
    std::string ToJson() const;
};

}  // namespace skymap
