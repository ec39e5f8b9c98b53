// The guidance dialog at the bottom centre. It switches the attitude drive and, in the legacy
// generation, turns an arrow in front of the camera towards the search target, long for a far
// target and short for a near one, with the distance in degrees beside it; both fade out once the
// target is within a quarter screen width of the centre. The arrow, its text and the eyepiece quad
// belong to the scene under the camera; this dialog only moves and tints them.
#pragma once

#include "core/DlgBase.h"
#include "platform/core/math.h"
#include "platform/core/scene.h"

namespace skymap {

class Image;
class MeshRenderer;
class TextMesh;

class DlgCompass : public DlgBase<DlgCompass> {
public:
    std::string fileName() const override { return "DlgCompass"; }
    Anchor anchor() const override { return {{0.5f, 0.0f}, {0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {0, 0, 0}, {0, 0}}; }

    static constexpr int DistanceTextRenderQueue = 3802;

    // Switches the attitude drive; refuses to switch on without a gyroscope.
    void SetCompassActive(bool active);
    bool GetCompassState() const { return m_compassState; }
    // A guidance target on the celestial sphere (world position); shows the aim mark.
    void SetAimActive(Vector3 pos);
    void CloseAim();
    // The rose's tint: white at alpha 0.2 on, 0.02 off.
    void SetCompassState(bool state);
    void Update();

    bool m_compassState = false;  // the view follows the device
    bool m_SerchState = false;    // a guidance target is set
    Vector3 aimResultPos{};
    Handle<SceneObject> m_rotationRoot;  // "Quad/ArrowRoot" under the camera
    Handle<SceneObject> m_textPos;       // "Pos" under the arrow root
    Handle<TextMesh> m_textMesh;         // "Quad/Text"
    Handle<MeshRenderer> m_serchArrow;   // "Arrow" under the arrow root
    Handle<MeshRenderer> m_serchQuad;    // "Quad"
    Transform* m_Aim_Transform = nullptr;
    Transform* m_ImageBG_Transform = nullptr;
    Transform* m_Rotation_Transform = nullptr;
    Image* m_Rotation_Image = nullptr;

    // The guidance arrow's pure geometry, for a view forward/up/right and a target direction.
    struct Arrow {
        float distance = 0;  // degrees between the view direction and the target
        float roll = 0;      // about the view axis; 0 points up, positive to the left
        float length = 0;    // the arrow's local x scale
    };
    static Arrow ComputeArrow(Vector3 forward, Vector3 up, Vector3 right, Vector3 target);
    // The near zone: degrees between the sky under the screen centre and under a quarter width.
    static float NearThreshold();

    void Init() override;
    void Init2() override;

private:
    void UpdateWorldArrow();
    float arrowAlpha_ = 0;
};

}  // namespace skymap
