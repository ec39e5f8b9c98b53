// Module-wide settings, the solar-system mode, cached camera references and small helpers.
// Only the mode changes at run time; every other Part reads these values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/Slots.h"
#include "platform/core/datetime.h"
#include "platform/core/math.h"
#include "platform/core/scene.h"

namespace skymap {

class Camera;

class Global {
public:
    static inline bool LoadReady = false;
    // Weak: they read empty once their objects are gone, and are looked up again.
    static inline Handle<Transform> m_CameraRoot;
    static inline Handle<Camera> m_Camera;
    static inline SolarSystemMode m_solarSystemMode = SolarSystemMode::Legacy;

    static inline float CameraDistance = 700.0f;
    static inline float SphereRadius = 777.0f;
    static inline float StarSpectralShiftMultiplier = 3.0f;
    static inline float LegacyStarSpectralShiftMultiplier = 3.0f;
    static inline float TurbulenceFovThreshold = 1.5f;
    static inline float TurbulenceStrengthMultiplier = 1.0f;
    static inline float TurbulenceSpeedMultiplier = 3.0f;

    // Mode
    static SolarSystemMode GetSolarSystemMode() { return m_solarSystemMode; }
    static bool IsNewSolarSystemActive() { return m_solarSystemMode == SolarSystemMode::New; }
    static bool TurbulenceEnabled() { return m_solarSystemMode == SolarSystemMode::New; }
    static void SetSolarSystemMode(bool useNew);
    static void SetSolarSystemMode(SolarSystemMode mode);
    static void ApplyTurbulenceEffect();
    static void RefreshTurbulenceEffect();

    // Scene access: looked up by name on first use and again whenever the cache is empty.
    static Transform* GetCameraRoot();
    static Camera* GetCamera();

    // Time
    static DateTime GetNow();
    static DateTime GetUtcNow();

    // Helpers
    static float Remap(float x, float t1, float t2, float s1, float s2) {
        return (x - t1) * ((s2 - s1) / (t2 - t1)) + s1;
    }
    static bool StringContainsNumber(std::string_view input);
    static std::string UppercaseFirstLetter(std::string input);
    // Local X = up × forward, Y = up, Z = forward.
    static Quaternion RotationFromForwardAndUp(const Vector3& forward, const Vector3& up);

    // Back to start values (tests, and a module restarted in one process).
    static void ResetForTests();
};

class MathExtension {
public:
    static float ToFloat(std::string_view content);  // 0 when it does not parse
    static float Sum(const std::vector<float>& numbers);
};

}  // namespace skymap
