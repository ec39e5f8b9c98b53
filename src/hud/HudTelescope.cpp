// The telescope record from the host, the switch between the sky map and observe mode, the
// field-of-view lock to an eyepiece, the eyepiece picker, the eyepiece circle and the "Fov" text.
#include <cmath>
#include <cstdio>
#include <limits>

#include <nlohmann/json.hpp>

#include "astro/Cele.h"
#include "core/Global.h"
#include "core/Slots.h"
#include "hud/DlgCompass.h"
#include "hud/DlgMenu_landscape.h"
#include "hud/InitScrollRect.h"
#include "labels/DlgStarTips.h"
#include "observe/DlgSimulation.h"
#include "platform/core/log.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_scroll.h"
#include "view/CompassManager.h"
#include "view/InputManager.h"

namespace skymap {

SKYMAP_SLOT(TextSlot::TelescopeData, [](const std::string& json) { DlgMenu_landscape::singleton().ParseJson(json); });

// ---- the record ----

namespace {

// The general number format: the shortest form with at most 7 significant digits.
std::string General(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v));
    return buf;
}

bool ReadFloat(const nlohmann::json& j, const char* key, float& out, std::string& why) {
    auto it = j.find(key);
    if (it == j.end()) return true;  // a missing key keeps its zero
    if (!it->is_number()) {
        why = std::string(key) + " is not a number";
        return false;
    }
    const double d = it->get<double>();
    const float f = static_cast<float>(d);
    if (!std::isfinite(d) || !std::isfinite(f)) {
        why = std::string(key) + " is not a finite number";
        return false;
    }
    out = f;
    return true;
}

}  // namespace

std::optional<TelescopeData> TelescopeData::Parse(std::string_view text, std::string* why) {
    std::string reason;
    auto fail = [&](std::string r) -> std::optional<TelescopeData> {
        if (why) *why = std::move(r);
        return std::nullopt;
    };
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) return fail("not valid JSON");
    if (!j.is_object()) return fail("not a JSON object");
    TelescopeData d;
    if (!ReadFloat(j, "selectedEyepiece", d.selectedEyepiece, reason) ||
        !ReadFloat(j, "selectedObjective", d.selectedObjective, reason) ||
        !ReadFloat(j, "selectedFocalDistance", d.selectedFocalDistance, reason))
        return fail(reason);
    if (auto it = j.find("isObserve"); it != j.end()) {
        if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() != std::floor(it->get<double>()) ||
            std::fabs(it->get<double>()) > std::numeric_limits<int>::max())
            return fail("isObserve is not an integer");
        d.isObserve = static_cast<int>(it->get<double>());
    }
    if (auto it = j.find("eyepieceList"); it != j.end() && !it->is_null()) {
        if (!it->is_array()) return fail("eyepieceList is not a list");
        for (const auto& v : *it) {
            const double e = v.is_number() ? v.get<double>() : std::nan("");
            if (!(std::isfinite(e) && std::isfinite(static_cast<float>(e))))
                return fail("eyepieceList holds a value that is not a finite number");
            // An eyepiece of no focal length gives no field: it is left out of the picker.
            if (static_cast<float>(e) > 0)
                d.eyepieceList.push_back(static_cast<float>(e));
            else
                Log::Warning("getFocus: eyepieceList value " + General(static_cast<float>(e)) +
                             " left out (an eyepiece needs a focal length above 0)");
        }
    }
    if (!d.GivesField())
        return fail(std::string(d.selectedEyepiece > 0 ? "selectedFocalDistance" : "selectedEyepiece") +
                    " must be above 0 to give the sky map a field of view");
    return d;
}

bool TelescopeData::GivesField() const {
    // Observe mode locks its own field; only the sky map takes its field from the eyepiece.
    return isObserve == 1 || (selectedEyepiece > 0 && selectedFocalDistance > 0);
}

std::string TelescopeData::ToJson() const {
    nlohmann::json j;
    j["eyepieceList"] = eyepieceList;
    j["selectedEyepiece"] = selectedEyepiece;
    j["selectedObjective"] = selectedObjective;
    j["selectedFocalDistance"] = selectedFocalDistance;
    j["isObserve"] = isObserve;
    return j.dump();
}

namespace {

void Show(Transform* t, bool active) {
    if (t) t->gameObject()->SetActive(active);
}
bool Shown(const Transform* t) { return t && t->gameObject()->activeSelf(); }


}  // namespace

bool DlgMenu_landscape::ParseJson(const std::string& json) {
    std::string why;
    std::optional<TelescopeData> record = TelescopeData::Parse(json, &why);
    if (!record) {
        // A broken record would put a zero or non-finite field of view on the camera; the
        // module keeps what it has.
        // Said whatever the log switch: the host's developer must learn why the view did not change.
        Log::Warning("getFocus: telescope record refused (" + why + "): " + json.substr(0, 200));
        return false;
    }
    telescopeData = *record;
    // The picker always shows the eyepieces of the record now in force.
    m_fovRows = GetStr();
    if (m_fovList) {
        m_fovList->totalCount = static_cast<int>(m_fovRows.size());
        m_fovList->Init();
    }
    const bool observe = record->isObserve == 1;
    SetObserveMode(observe);
    if (!observe) {
        SetFovLock(record->selectedEyepiece, record->selectedFocalDistance);
    } else {
        m_defaultFov = {record->selectedEyepiece, record->selectedFocalDistance};
        ApplyNewSolarSystemDefaultFov();
    }
    return true;
}

void DlgMenu_landscape::SetObserveMode(bool isObserve) {
    if (!isObserve && DlgSimulation::Exists() && DlgSimulation::singleton().HasActiveObserveState())
        DlgSimulation::singleton().ForceStopObserve(true, true);
    Global::SetSolarSystemMode(isObserve ? SolarSystemMode::New : SolarSystemMode::Legacy);
    ApplyMeshGridStatusByMode();
    DlgSimulation::singleton().SetVisible(isObserve);
    DlgStarTips::singleton().SetObserveTemporaryHidden(false);
    DlgStarTips::singleton().SetVisible(true);
    if (isObserve) {
        const bool gyro = CompassManager::Exists() && CompassManager::singleton().SupportsGyro();
        SetGyroState(gyro, true);
        DlgCompass::singleton().CloseAim();
        SetObserveModeGyroTipsTextsVisible(false);
        ClearObserveModeSearchAudioTips();
        if (DlgSimulation::singleton().IsVisible()) DlgSimulation::singleton().BringToFront();
    } else {
        RestoreSerchPanelTransformIfNeeded();
        SetAudioTipsActive(false);
        if (m_AudioTips_Icon_Button) m_AudioTips_Icon_Button->onClick.RemoveAllListeners();
        curAudioTips.clear();
        curAudioTipsPlaying.clear();
        isAudioPlaying = false;
    }
}

// ---- field-of-view lock ----

void DlgMenu_landscape::SetFovLock(float Dm, float Do) {
    m_defaultFov = {Dm, Do};
    const float fov = _Cele::FieldOfView(Dm, Do);
    if (InputManager::Exists()) {
        InputManager::singleton().SetView(fov);
        InputManager::singleton().SetFovLock(fov);
    }
    SetCameraCircleScale();
}

void DlgMenu_landscape::ApplyNewSolarSystemDefaultFov() {
    if (!InputManager::Exists()) return;
    const float v = Mathf::Clamp(NewSolarSystemDefaultFov, InputManager::viewMin, InputManager::viewMax);
    InputManager::singleton().SetView(v);
    InputManager::singleton().SetFovLock(v);
    SetCameraCircleScale();
}

bool DlgMenu_landscape::TryGetDefaultObserveFov(float& fov) const {
    fov = 0;
    if (Global::IsNewSolarSystemActive()) {
        fov = Mathf::Clamp(NewSolarSystemDefaultFov, InputManager::viewMin, InputManager::viewMax);
        return true;
    }
    FovPair pair;
    if (m_defaultFov.eyepiece > 0 && m_defaultFov.focalLength > 0)
        pair = m_defaultFov;
    else if (telescopeData && telescopeData->selectedEyepiece > 0 && telescopeData->selectedFocalDistance > 0)
        pair = {telescopeData->selectedEyepiece, telescopeData->selectedFocalDistance};
    else
        return false;
    fov = _Cele::FieldOfView(pair.eyepiece, pair.focalLength);
    return fov > 0;
}

void DlgMenu_landscape::RestoreDefaultObserveFov() {
    float fov = 0;
    if (!TryGetDefaultObserveFov(fov) || !InputManager::Exists()) return;
    InputManager::singleton().SetView(fov);
    InputManager::singleton().SetFovLock(fov);
    SetCameraCircleScale();
}

// ---- eyepiece picker ----

void DlgMenu_landscape::OnFovClick() { SetFovPanel(!Shown(m_SelectFov_Transform)); }

void DlgMenu_landscape::SetFovPanel(bool isActive) {
    if (isActive && !m_initFov) InitFovPanel();
    Show(m_SelectFov_Transform, isActive);
    if (m_Serch_Button) m_Serch_Button->gameObject()->SetActive(!isActive);
    Show(m_Buttons_Fov_Image_Transform, isActive);
}

std::vector<std::string> DlgMenu_landscape::GetStr() const {
    std::vector<std::string> rows{""};
    if (!telescopeData) {
        for (float e : DefaultEyepieces) rows.push_back(General(e) + " mm");
    } else {
        // A record without eyepieces still offers the usual ones beside the eyepiece in use; an
        // eyepiece in use of 0 (observe mode without one) is no row.
        const float selected = telescopeData->selectedEyepiece;
        if (selected > 0) rows.push_back(General(selected) + " mm");
        const bool own = !telescopeData->eyepieceList.empty();
        const float* first = own ? telescopeData->eyepieceList.data() : DefaultEyepieces.data();
        const size_t count = own ? telescopeData->eyepieceList.size() : DefaultEyepieces.size();
        for (size_t i = 0; i < count; ++i)
            if (first[i] != selected) rows.push_back(General(first[i]) + " mm");
    }
    rows.push_back("");
    return rows;
}

void DlgMenu_landscape::InitFovPanel() {
    m_initFov = true;
    m_fovRows = GetStr();
    if (Transform* list = m_SelectFov_VerticalScroll_Transform) {
        SceneObject* o = list->gameObject();
        m_fovList = o->GetComponent<InitScrollRect_Default>();
        if (!m_fovList) m_fovList = o->AddComponent<InitScrollRect_Default>();
        if (Transform* item = list->Find("Item")) m_fovList->item = item->gameObject();
        m_fovList->RefreshCell = [this](SceneObject* cell, int k) {
            Text* label = cell->transform()->Find("Label") ? cell->transform()->Find("Label")->gameObject()->GetComponent<Text>()
                                                           : nullptr;
            if (label && k >= 0 && k < static_cast<int>(m_fovRows.size())) label->text = m_fovRows[static_cast<size_t>(k)];
        };
        m_fovList->totalCount = static_cast<int>(m_fovRows.size());
        m_fovList->Init();
    }
    FovPickerLoop().Forget();
}

Task DlgMenu_landscape::FovPickerLoop() {
    Handle<SceneObject> alive(UIAsset);
    while (true) {
        co_await NextFrame();
        if (!alive) co_return;
        if (Shown(m_SelectFov_Transform)) Update_Scroll(m_SelectFov_VerticalScroll_Content_Transform, m_fovRows);
    }
}

void DlgMenu_landscape::Update_Scroll(RectTransform* content, const std::vector<std::string>& listText) {
    if (!content) return;
    const float y = content->anchoredPosition.y;
    static const Color kGrey(0.5f, 0.5f, 0.5f, 1), kWhite(1, 1, 1, 1);
    int best = -1;
    for (int i = 0; i < content->childCount(); ++i) {
        Transform* cell = content->GetChild(i);
        Transform* labelT = cell->Find("Label");
        Text* label = labelT ? labelT->gameObject()->GetComponent<Text>() : nullptr;
        if (!label || label->text.empty()) continue;
        int k = -1;
        for (size_t r = 0; r < listText.size(); ++r)
            if (listText[r] == label->text) {
                k = static_cast<int>(r);
                break;
            }
        if (k < 0) continue;
        label->color = kGrey;
        const int candidate = k - 1;
        if (best < 0 || std::fabs(y - candidate * FovRowPitch) < std::fabs(y - best * FovRowPitch)) best = candidate;
    }
    if (best < 0 || best + 1 >= static_cast<int>(listText.size())) return;
    curFovStr = listText[static_cast<size_t>(best + 1)];
    RecycledList* list = m_fovList ? m_fovList->list() : nullptr;
    if (SceneObject* cell = list ? list->CellAt(best + 1) : nullptr)
        if (Transform* labelT = cell->transform()->Find("Label"))
            if (Text* label = labelT->gameObject()->GetComponent<Text>()) label->color = kWhite;
}

float DlgMenu_landscape::GetNumber(const std::string& str) {
    std::string kept;
    for (char c : str)
        if ((c >= '0' && c <= '9') || c == '.') kept += c;
    if (kept.empty()) return 0;
    return MathExtension::ToFloat(kept);
}

void DlgMenu_landscape::OnSelectFovConfirmClick() {
    SetFovPanel(false);
    const float Dm = GetNumber(curFovStr);
    if (!(Dm > 0)) return;
    const float Do = telescopeData ? telescopeData->selectedFocalDistance : DefaultFocalLength;
    SetFovLock(Dm, Do);
}

// ---- the eyepiece circle ----

void DlgMenu_landscape::CacheCameraChildComponents() {
    if (m_CameraChild) return;
    Camera* camera = Global::GetCamera();
    if (!camera) return;
    if (Transform* quad = camera->transform()->Find("Quad")) {
        m_CameraChild = quad;
        m_CameraChildRenderer = quad->gameObject()->GetComponent<MeshRenderer>();
    }
}

float DlgMenu_landscape::EyepieceCircleScale(float skyDiameter, float cameraDistance, float sphereRadius,
                                             float quadDepth, float quadHalfSide, float ringRadius) {
    if (!(skyDiameter > 0) || !(sphereRadius > 0) || !(quadDepth > 0) || !(quadHalfSide * ringRadius > 0)) return 0;
    // The field's edge on the sphere, seen from the camera: the sky span of a picture is not its
    // camera field (the camera stands behind the sphere's centre), so the ring is sized by where
    // the edge really falls.
    const double a = double(skyDiameter) * 0.5 * Mathf::Deg2Rad;
    const double r = sphereRadius;
    const double tanEdge = r * std::sin(a) / (r * std::cos(a) + double(cameraDistance));
    if (!(tanEdge > 0)) return 0;
    return float(double(quadDepth) * tanEdge / (double(quadHalfSide) * double(ringRadius)));
}

void DlgMenu_landscape::SetCameraCircleScale() {
    if (Global::IsNewSolarSystemActive()) {
        HideCameraChildObjects();
        return;
    }
    CacheCameraChildComponents();
    Transform* circle = m_CameraChild.get();
    if (!circle || !InputManager::Exists()) return;
    // The ring marks the eyepiece's true field (60° apparent ÷ magnification), a third of the
    // locked view, measured on the sky from the sphere's centre.
    const float field = InputManager::singleton().view / EyepieceFieldsAcross;
    Camera* camera = Global::GetCamera();
    const Transform* root = Global::GetCameraRoot();
    const Vector3 centre = root ? root->position() : Vector3::zero;
    const float cameraDistance = camera ? (camera->transform()->position() - centre).magnitude() : Global::CameraDistance;
    const MeshFilter* filter = circle->gameObject()->GetComponent<MeshFilter>();
    const float halfSide = filter && filter->sharedMesh ? filter->sharedMesh->bounds().extents.x : 0.5f;
    const float s = EyepieceCircleScale(field, cameraDistance, Global::SphereRadius, circle->localPosition.z, halfSide);
    circle->localScale = Vector3(s, s, s);
    if (MeshRenderer* r = m_CameraChildRenderer.get()) r->SetEnabled(true);
    circle->gameObject()->SetActive(true);
}

void DlgMenu_landscape::SetCameraCircleActive(bool active) {
    if (Global::IsNewSolarSystemActive()) {
        HideCameraChildObjects();
        return;
    }
    CacheCameraChildComponents();
    Transform* circle = m_CameraChild.get();
    if (!circle) return;
    if (MeshRenderer* r = m_CameraChildRenderer.get()) r->SetEnabled(active);
    circle->gameObject()->SetActive(active);
    if (!active) {
        // Forgetting the offer lets the same object be offered again when the circle returns.
        SetAudioTipsActive(false);
        curAudioTips.clear();
    }
}

bool DlgMenu_landscape::IsFovCircleActive() const {
    if (Global::IsNewSolarSystemActive()) return false;
    const Transform* circle = m_CameraChild.get();
    if (!circle || !circle->gameObject()->activeSelf()) return false;
    const MeshRenderer* r = m_CameraChildRenderer.get();
    return !r || r->enabled();
}

void DlgMenu_landscape::HideCameraChildObjects() {
    CacheCameraChildComponents();
    if (MeshRenderer* r = m_CameraChildRenderer.get()) r->SetEnabled(false);
    if (Transform* circle = m_CameraChild.get()) circle->gameObject()->SetActive(false);
    if (!m_cameraChildArrowLooked) {
        if (Camera* camera = Global::GetCamera()) {
            m_CameraChildArrow = camera->transform()->Find("Arrow");
            m_cameraChildArrowLooked = true;
        }
    }
    if (Transform* arrow = m_CameraChildArrow.get()) arrow->gameObject()->SetActive(false);
}

void DlgMenu_landscape::SetCameraArrow(bool active, float angle) {
    if (Global::IsNewSolarSystemActive()) {
        HideCameraChildObjects();
        return;
    }
    if (!m_cameraChildArrowLooked) {
        if (Camera* camera = Global::GetCamera()) {
            m_CameraChildArrow = camera->transform()->Find("Arrow");
            m_cameraChildArrowLooked = true;
        }
    }
    Transform* arrow = m_CameraChildArrow.get();
    if (!arrow) return;
    arrow->gameObject()->SetActive(active);
    arrow->localRotation = Quaternion::Euler(0, 0, angle);
}

// ---- the "Fov" text ----

std::string DlgMenu_landscape::FormatFovText(float f) {
    char buf[48];
    std::snprintf(buf, sizeof buf, f < 1.0f ? "Fov %.4f" : "Fov %.2f", static_cast<double>(f));
    return buf;
}

void DlgMenu_landscape::StartFovTextLoop() {
    if (m_fovTextLoopRunning) return;
    m_fovTextLoopRunning = true;
    FovTextLoop().Forget();
}

Task DlgMenu_landscape::FovTextLoop() {
    Handle<SceneObject> alive(UIAsset);
    while (true) {
        if (!alive) co_return;
        if (Prepared && IsVisible()) UpdateFovText();
        co_await NextFrame();
    }
}

void DlgMenu_landscape::UpdateFovText() {
    if (!m_Fov_Text || !m_Fov_Text->gameObject()->activeInHierarchy()) return;
    Camera* camera = Global::GetCamera();
    if (!camera) return;
    float f = camera->fieldOfView;
    if (Global::IsNewSolarSystemActive() && InputManager::Exists() && InputManager::singleton().GetView() < 1.0f)
        f = InputManager::singleton().GetView();
    m_Fov_Text->text = FormatFovText(f);
}

}  // namespace skymap
