// Atmospheric seeing at very high magnification: a full-screen distortion after the main camera
// has drawn, in the new generation only and only below the field-of-view threshold; its
// animation speeds up as the view narrows. Elsewhere the frame passes unchanged.
// Owns its material while enabled; the shader belongs to the renderer's registry.
#pragma once

#include <memory>

#include "platform/render/render.h"

namespace skymap {

class TurbulenceEffect : public ImageEffect {
public:
    TurbulenceEffect() = default;
    TurbulenceEffect(const TurbulenceEffect& o);
    SKYMAP_CLONEABLE(TurbulenceEffect)

    Shader* turbulenceShader = nullptr;  // "Custom/TurbulenceEffect" when not set
    std::unique_ptr<Material> turbulenceMaterial;
    float strength = 0.002f;
    float speed = 1.0f;  // not used by the image pass
    float scale = 5.0f;
    float chromaShift = 0.001f;
    float flicker = 0.3f;
    bool autoControlByFov = true;
    Camera* targetCamera = nullptr;
    float currentStrength = 0;

    void TryEnable();
    float GetCurrentStrength() const { return currentStrength; }
    // The camera exists and its field of view is below the threshold.
    bool IsActive() const;

    // 0 at 1.5° and wider, 0.5 at 0.01° and narrower, linear between.
    static float SpeedFactor(float fov);
    // Writes the pass's shader values; false when the frame is to pass unchanged.
    bool PrepareImagePass();

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnRenderImage(ImageEffectPass& pass) override;

    // The outside switch, run after every mode change and camera field-of-view write; puts the
    // effect on the main camera the first time it is needed.
    static void Refresh();
};

}  // namespace skymap
