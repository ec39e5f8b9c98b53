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

    // Reads and checks a record: a JSON object whose present keys have the right types and finite
    // numbers; a missing key keeps its zero value (no list). Outside observe mode the eyepiece and
    // the focal length must be above 0, for the field of view is 180 × eyepiece ÷ focal length;
    // observe mode locks its own field and needs neither. Eyepieces of 0 or less are left out of
    // the list. A refused record gives the reason in `why`.
    static std::optional<TelescopeData> Parse(std::string_view json, std::string* why = nullptr);
    // The record can set the view's field: observe mode, or an eyepiece and focal length above 0.
    bool GivesField() const;
    std::string ToJson() const;
};

}  // namespace skymap
