#include "core/Global.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/core/clock.h"
#include "platform/core/scene.h"

namespace skymap {

void Global::SetSolarSystemMode(bool useNew) {
    SetSolarSystemMode(useNew ? SolarSystemMode::New : SolarSystemMode::Legacy);
}

void Global::SetSolarSystemMode(SolarSystemMode mode) {
    m_solarSystemMode = mode;
    RunModeSlot(ModeSlot::SunSystemManager_SetDisplayMode, mode);
    RunModeSlot(ModeSlot::StarManager_SetDisplayMode, mode);
    if (mode == SolarSystemMode::New && LoadReady) RunSlot(Slot::StarManager_SyncSnapshotAtCurrentTime);
    RunModeSlot(ModeSlot::InputManager_SetSolarSystemModeInternal, mode);
    ApplyTurbulenceEffect();
}

void Global::ApplyTurbulenceEffect() { RefreshTurbulenceEffect(); }

// The turbulence effect lives with the sky scene; it fills this slot with its own refresh.
void Global::RefreshTurbulenceEffect() { RunSlot(Slot::RefreshTurbulenceEffect); }

Transform* Global::GetCameraRoot() {
    if (!m_CameraRoot) {
        if (SceneObject* obj = Scene::Current().FindDepthFirst(nullptr, "CameraRoot"))
            m_CameraRoot = Handle<Transform>(obj->transform());
    }
    return m_CameraRoot.get();
}

DateTime Global::GetNow() { return Clock::Current().LocalNow(); }
DateTime Global::GetUtcNow() { return Clock::Current().UtcNow(); }

bool Global::StringContainsNumber(std::string_view input) {
    for (char c : input)
        if (c >= '0' && c <= '9') return true;
    return false;
}

std::string Global::UppercaseFirstLetter(std::string input) {
    if (!input.empty()) {
        unsigned char c = static_cast<unsigned char>(input[0]);
        if (c < 0x80 && std::isalpha(c)) input[0] = static_cast<char>(std::toupper(c));
    }
    return input;
}

Quaternion Global::RotationFromForwardAndUp(const Vector3& forward, const Vector3& up) {
    // Columns of the rotation matrix: X = up × forward, Y = up, Z = forward.
    const Vector3 x = Vector3::Cross(up, forward);
    const float m00 = x.x, m10 = x.y, m20 = x.z;
    const float m01 = up.x, m11 = up.y, m21 = up.z;
    const float m02 = forward.x, m12 = forward.y, m22 = forward.z;
    Quaternion q;
    const float trace = m00 + m11 + m22;
    if (trace > 0.0f) {
        float s = std::sqrt(trace + 1.0f) * 2.0f;
        q.w = 0.25f * s;
        q.x = (m21 - m12) / s;
        q.y = (m02 - m20) / s;
        q.z = (m10 - m01) / s;
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q.w = (m21 - m12) / s;
        q.x = 0.25f * s;
        q.y = (m01 + m10) / s;
        q.z = (m02 + m20) / s;
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q.w = (m02 - m20) / s;
        q.x = (m01 + m10) / s;
        q.y = 0.25f * s;
        q.z = (m12 + m21) / s;
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q.w = (m10 - m01) / s;
        q.x = (m02 + m20) / s;
        q.y = (m12 + m21) / s;
        q.z = 0.25f * s;
    }
    return q.normalized();
}

void Global::ResetForTests() {
    LoadReady = false;
    m_CameraRoot.reset();
    m_Camera.reset();
    m_solarSystemMode = SolarSystemMode::Legacy;
    CameraDistance = 700.0f;
    SphereRadius = 777.0f;
    StarSpectralShiftMultiplier = 3.0f;
    LegacyStarSpectralShiftMultiplier = 3.0f;
    TurbulenceFovThreshold = 1.5f;
    TurbulenceStrengthMultiplier = 1.0f;
    TurbulenceSpeedMultiplier = 3.0f;
}

float MathExtension::ToFloat(std::string_view content) {
    std::string s(content);
    // Trim the surrounding blanks a typed field may carry.
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return 0.0f;
    size_t e = s.find_last_not_of(" \t\r\n");
    s = s.substr(b, e - b + 1);
    char* end = nullptr;
    float v = std::strtof(s.c_str(), &end);
    if (end == s.c_str() || *end != '\0' || !std::isfinite(v)) return 0.0f;
    return v;
}

float MathExtension::Sum(const std::vector<float>& numbers) {
    float total = 0.0f;
    for (float n : numbers) total += n;
    return total;
}

}  // namespace skymap
