#include "hud/DlgCompass.h"

#include <cmath>
#include <cstdio>

#include "core/Global.h"
#include "core/Slots.h"
#include "hud/DlgMenu_landscape.h"
#include "labels/LabelsLinks.h"
#include "platform/core/engine.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "view/CompassManager.h"
#include "view/InputManager.h"
#include "view/ViewLinks.h"

namespace skymap {

SKYMAP_SLOT(Slot::DlgCompass_Update, [] {
    if (DlgCompass::Exists()) DlgCompass::singleton().Update();
});

namespace {

// The view control reads the guidance state and drives the display's outputs through links,
// so it builds without this folder; the selection reset closes the aim the same way.
[[maybe_unused]] const bool kLinked = [] {
    // These are installed during static initialisation, before the dialogs are created, so each
    // link tests Exists at the moment it is called.
    ViewLinks& links = GetViewLinks();
    links.GuidanceCompassState = [] { return DlgCompass::Exists() && DlgCompass::singleton().GetCompassState(); };
    links.SetMilkywayAlpha = [](float a) {
        if (DlgMenu_landscape::Exists()) DlgMenu_landscape::singleton().SetMilkywayAlpha(a);
    };
    links.SetNorthSouthEastWestTextSize = [](float s) {
        if (DlgMenu_landscape::Exists()) DlgMenu_landscape::singleton().SetNorthSouthEastWestTextSize(s);
    };
    GetLabelsLinks().CloseAim = [] {
        if (DlgCompass::Exists()) DlgCompass::singleton().CloseAim();
    };
    return true;
}();

// Compared with squared lengths: a vector shorter than about 1e-6 counts as having no direction.
constexpr float kTiny = 1e-12f;

}  // namespace

// ---- set-up ------------------------------------------------------------------------------------

void DlgCompass::Init() {
    m_Aim_Transform = Child("Aim");
    m_ImageBG_Transform = Child("ImageBG");
    m_Rotation_Transform = Child("Rotation");
    m_Rotation_Image = ChildComponent<Image>("Rotation");
}

void DlgCompass::Init2() {
    SetCompassState(false);
    if (m_ImageBG_Transform) m_ImageBG_Transform->gameObject()->SetActive(false);
    if (m_Rotation_Transform) m_Rotation_Transform->gameObject()->SetActive(false);
    // The aim mark sits at the centre of the whole screen, not of this bottom-centre dialog.
    if (m_Aim_Transform && UIAsset && UIAsset->transform()->parent()) {
        // The new parent changes what the local values mean, so position, anchors and scale are
        // all set again below.
        m_Aim_Transform->SetParent(UIAsset->transform()->parent(), false);
        m_Aim_Transform->localPosition = Vector3::zero;
        if (auto* rect = dynamic_cast<RectTransform*>(m_Aim_Transform)) {
            rect->anchorMin = rect->anchorMax = Vector2(0.5f, 0.5f);
            rect->anchoredPosition = Vector2(0, 0);
        }
        m_Aim_Transform->localScale = Vector3(0.5f, 0.5f, 0.5f);
    }
    // Each lookup may fail on its own. A missing text, Pos or renderer is skipped in the update,
    // while without ArrowRoot no arrow is drawn at all.
    if (Camera* camera = Global::GetCamera()) {
        Transform* cam = camera->transform();
        if (Transform* root = cam->Find("Quad/ArrowRoot")) {
            m_rotationRoot = root->gameObject();
            if (Transform* pos = root->Find("Pos")) m_textPos = pos->gameObject();
            if (Transform* arrow = root->Find("Arrow")) m_serchArrow = arrow->gameObject()->GetComponent<MeshRenderer>();
            if (Transform* quad = root->parent()) m_serchQuad = quad->gameObject()->GetComponent<MeshRenderer>();
        }
        if (Transform* text = cam->Find("Quad/Text")) {
            m_textMesh = text->gameObject()->GetComponent<TextMesh>();
            if (auto* mr = text->gameObject()->GetComponent<MeshRenderer>())
                mr->material()->SetRenderQueue(DistanceTextRenderQueue);
        }
    }
    // The arrow starts transparent. The update reads _Alpha back from the material and adds to it,
    // so this value is where the first fade-in begins.
    if (MeshRenderer* arrow = m_serchArrow.get()) arrow->material()->SetFloat("_Alpha", 0.0f);
    if (MeshRenderer* quad = m_serchQuad.get()) quad->material()->SetFloat("_Alpha", 1.0f);
    arrowAlpha_ = 0;
}

void DlgCompass::SetCompassState(bool state) {
    if (m_Rotation_Image) m_Rotation_Image->color = Color(1, 1, 1, state ? 0.2f : 0.02f);
}

// ---- attitude drive ----------------------------------------------------------------------------

void DlgCompass::SetCompassActive(bool active) {
    CompassManager& compass = CompassManager::singleton();
    // Without a gyroscope the call ends here for off as well as on: the selection and the aim stay
    // as they are.
    if (!compass.SupportsGyro()) {
        m_compassState = false;
        return;
    }
    m_compassState = active;
    if (active)
        compass.Enable();
    else
        compass.Disable();
    if (!m_compassState) {
        // The reset link may be unset; the aim is closed here either way.
        if (auto reset = GetViewLinks().ResetSelection) reset();
        CloseAim();
    }
}

// ---- target ------------------------------------------------------------------------------------

void DlgCompass::SetAimActive(Vector3 pos) {
    aimResultPos = pos;
    if (m_Aim_Transform) m_Aim_Transform->gameObject()->SetActive(true);
    m_SerchState = true;
}

void DlgCompass::CloseAim() {
    // The mark is touched only while the dialog is visible, but the state is cleared in any case,
    // so the next update hides the arrow.
    if (IsVisible() && m_Aim_Transform) m_Aim_Transform->gameObject()->SetActive(false);
    m_SerchState = false;
}

void DlgCompass::Update() {
    if (IsVisible()) UpdateWorldArrow();
}

// ---- guidance arrow ----------------------------------------------------------------------------

DlgCompass::Arrow DlgCompass::ComputeArrow(Vector3 forward, Vector3 up, Vector3 right, Vector3 target) {
    Arrow a;
    const Vector3 f = forward.normalized(), t = target.normalized();
    a.distance = Vector3::Angle(f, t);
    // Dead ahead or straight behind the target has no direction on screen: keep roll 0 there
    // rather than turning towards a zero-length vector.
    const Vector3 v = Vector3::ProjectOnPlane(t, f);
    if (v.sqrMagnitude() > kTiny && up.sqrMagnitude() > kTiny) {
        // Positive roll turns left, so a target on the right gets the negative angle. With forward
        // +z, up +y, right +x and target (1, 0, 1) the distance is 45, v points along +x at 90
        // from up, and the roll is -90.
        const float r = Vector3::Angle(up, v.normalized());
        a.roll = Vector3::Dot(v, right) > 0 ? -r : r;
    }
    // Behind the user (seen from above): point straight left or right. Undefined at the zenith
    // or nadir, where either horizontal projection vanishes; the rule is skipped there.
    const Vector3 worldUp(0, 1, 0);
    // Only the headings are compared here, with the height of both directions removed. A roll of
    // exactly 0, as for a target straight behind, falls to -90 and points right.
    const Vector3 ht = Vector3::ProjectOnPlane(t, worldUp), hf = Vector3::ProjectOnPlane(f, worldUp);
    if (ht.sqrMagnitude() > kTiny && hf.sqrMagnitude() > kTiny && Vector3::Angle(ht, hf) > 90.0f)
        a.roll = a.roll > 0 ? 90.0f : -90.0f;
    // Maps 0..180 degrees to 0.15..0.5, so the arrow never shrinks to nothing; 90 degrees gives
    // (0.5 * 0.7 + 0.3) * 0.5 = 0.325.
    a.length = (std::fabs(a.distance / 180.0f) * 0.7f + 0.3f) * 0.5f;
    return a;
}

float DlgCompass::NearThreshold() {
    Camera* camera = Global::GetCamera();
    // A zone of 0 makes every target off the exact centre count as far, so the arrow stays
    // visible.
    if (!camera) return 0;
    const float depth = InputManager::EffectiveViewDistance();
    const int w = camera->pixelWidth(), h = camera->pixelHeight();
    // Both points lie at the same depth on the middle row, so the angle follows the field of view:
    // zooming in narrows the near zone. Angle treats them as directions from the world origin.
    const Vector3 centre = camera->ScreenToWorldPoint(Vector3(float(w / 2), float(h / 2), depth));
    const Vector3 quarter = camera->ScreenToWorldPoint(Vector3(0.25f * float(w), float(h / 2), depth));
    return Vector3::Angle(centre, quarter);
}

void DlgCompass::UpdateWorldArrow() {
    SceneObject* root = m_rotationRoot.get();
    TextMesh* text = m_textMesh.get();
    if (Global::IsNewSolarSystemActive() || !m_SerchState) {
        if (root) root->SetActive(false);
        if (text) text->gameObject()->SetActive(false);
        return;
    }
    Transform* cameraRoot = Global::GetCameraRoot();
    if (!root || !cameraRoot) return;
    root->SetActive(true);
    if (text) text->gameObject()->SetActive(true);
    // The arrow and its text keep one size on screen (half its height at full length)
    // whatever the field and however the eyepiece quad they hang under is scaled.
    if (Camera* camera = Global::GetCamera()) {
        const Transform* quad = root->transform()->parent();
        const float q = quad && quad->localScale.x > 1e-6f ? quad->localScale.x : 1.0f;
        const float r = 0.5f * std::tan(camera->fieldOfView * 0.5f * Mathf::Deg2Rad) / q;
        root->transform()->localScale = Vector3(r, r, r);
        if (text) text->transform()->localScale = Vector3(r, r, r) * 0.5f;
    }

    const Arrow a = ComputeArrow(cameraRoot->forward(), cameraRoot->up(), cameraRoot->right(), aimResultPos);
    const float near = NearThreshold();
    if (text) {
        if (SceneObject* pos = m_textPos.get()) text->transform()->SetPosition(pos->transform()->position());
        char buf[16];
        std::snprintf(buf, sizeof buf, "%d°", int(std::nearbyint(a.distance)));
        text->text = buf;
    }
    root->transform()->localRotation = Quaternion::Euler(0, 0, a.roll);
    if (MeshRenderer* arrow = m_serchArrow.get()) {
        // The length already carries its half: 0.15 on target to 0.5 opposite.
        arrow->transform()->localScale = Vector3(a.length, 0.5f, 0.5f);
        // Visible while the target is outside the near zone, fading in and out over a second.
        const float dt = Time::deltaTime;
        Material* m = arrow->material();
        const float alpha = Mathf::Clamp01(m->GetFloat("_Alpha") + (a.distance > near ? dt : -dt));
        m->SetFloat("_Alpha", alpha);
        arrowAlpha_ = alpha;
    }
    if (text) text->color.a = Mathf::Clamp(text->color.a + (a.distance > near ? 0.5f : -0.5f) * Time::deltaTime, 0.0f, 0.5f);
}

}  // namespace skymap
