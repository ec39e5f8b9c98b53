/*
 * Draws a shader pass over the main camera's image while the view is narrow enough. Refresh adds
 * the component on first need and switches it on or off; enabling builds the material and
 * disabling frees it. In between, OnRenderImage asks PrepareImagePass to check the conditions
 * again and write the shader values, and adds nothing to the frame when the answer is false.
 */
#include "sky/TurbulenceEffect.h"

#include <algorithm>

#include "core/Global.h"
#include "core/Slots.h"
#include "platform/core/log.h"
#include "view/InputManager.h"

namespace skymap {

SKYMAP_SLOT(Slot::RefreshTurbulenceEffect, [] { TurbulenceEffect::Refresh(); });

// The material, the camera and the current strength are left at their defaults: OnEnable gives the
// copy its own material and camera.
TurbulenceEffect::TurbulenceEffect(const TurbulenceEffect& o)
    : ImageEffect(o), turbulenceShader(o.turbulenceShader), strength(o.strength), speed(o.speed), scale(o.scale),
      chromaShift(o.chromaShift), flicker(o.flicker), autoControlByFov(o.autoControlByFov) {}

bool TurbulenceEffect::IsActive() const {
    return targetCamera && targetCamera->fieldOfView < Global::TurbulenceFovThreshold;
}

void TurbulenceEffect::TryEnable() {
    if (!targetCamera) targetCamera = gameObject()->GetComponent<Camera>();
    if (Global::TurbulenceEnabled() && (!autoControlByFov || IsActive())) SetEnabled(true);
}

void TurbulenceEffect::OnEnable() {
    targetCamera = gameObject()->GetComponent<Camera>();
    if (!turbulenceShader) turbulenceShader = Shader::Find("Custom/TurbulenceEffect");
    if (!turbulenceShader) {
        // The component stays enabled without a material, and PrepareImagePass then returns false.
        CustomDebug::LogError("TurbulenceEffect: shader Custom/TurbulenceEffect not found");
        return;
    }
    turbulenceMaterial = std::make_unique<Material>(turbulenceShader);
}

void TurbulenceEffect::OnDisable() { turbulenceMaterial.reset(); }

void TurbulenceEffect::Update() {
    if (!Global::TurbulenceEnabled()) SetEnabled(false);
}

float TurbulenceEffect::SpeedFactor(float fov) {
    // At 0.755° t is 0.745 / 1.49 = 0.5, so the factor is 0.25.
    const float t = std::clamp((1.5f - fov) / (1.5f - 0.01f), 0.0f, 1.0f);
    return 0.5f * t;
}

bool TurbulenceEffect::PrepareImagePass() {
    if (!Global::TurbulenceEnabled() || !turbulenceMaterial || (autoControlByFov && !IsActive())) return false;
    currentStrength = strength * Global::TurbulenceStrengthMultiplier;
    float f = targetCamera ? targetCamera->fieldOfView : 60.0f;
    // The virtual field, where there is an input manager, sets the speed alone; IsActive still
    // tests the camera's own field.
    if (InputManager::Exists()) f = InputManager::singleton().GetVirtualFov();
    const float s = SpeedFactor(f);
    if (currentStrength <= 0.0001f) return false;
    Material& m = *turbulenceMaterial;
    m.SetFloat("_Strength", currentStrength);
    m.SetFloat("_Speed", s * Global::TurbulenceSpeedMultiplier);
    m.SetFloat("_Scale", scale);
    m.SetFloat("_ChromaShift", chromaShift);
    m.SetFloat("_Flicker", flicker);
    return true;
}

void TurbulenceEffect::OnRenderImage(ImageEffectPass& pass) {
    // Not blitting leaves the frame as the camera drew it.
    if (PrepareImagePass()) pass.Blit(*turbulenceMaterial);
}

void TurbulenceEffect::Refresh() {
    Camera* camera = Global::GetCamera();
    if (!camera) return;
    SceneObject* obj = camera->gameObject();
    auto* effect = obj->GetComponent<TurbulenceEffect>();
    const bool wanted = Global::TurbulenceEnabled();
    if (!effect) {
        if (!wanted) return;  // nothing to switch off
        effect = obj->AddComponent<TurbulenceEffect>();
        // Switched off at once, so the test below alone decides whether a new component runs.
        effect->SetEnabled(false);
    }
    if (wanted && (!effect->autoControlByFov || camera->fieldOfView < Global::TurbulenceFovThreshold))
        effect->TryEnable();
    else
        effect->SetEnabled(false);
}

}  // namespace skymap
