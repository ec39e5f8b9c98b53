// Audio tips and narration: the label that offers an object's narration, the calls that make
// the host speak, and the narration panel with its play, pause and close buttons and its
// close countdown. The module never plays sound itself.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <algorithm>

#include "core/Global.h"
#include "core/Slots.h"
#include "data/DataTables.h"
#include "hud/DlgMenu_landscape.h"
#include "observe/DlgSimulation.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/services/host.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_scroll.h"
#include "hud/HudShow.h"

namespace skymap {

SKYMAP_SLOT(TextSlot::VoiceEnable, [](const std::string&) { DlgMenu_landscape::singleton().ToggleVoice = true; });
SKYMAP_SLOT(TextSlot::VoiceDuration, [](const std::string& v) {
    // Only a text that is wholly a finite number counts.
    char* end = nullptr;
    const float value = std::strtof(v.c_str(), &end);
    if (!v.empty() && end && *end == '\0' && std::isfinite(value)) DlgMenu_landscape::singleton().voiceTime = value;
});
SKYMAP_SLOT(TextSlot::SettingTips, [](const std::string& msg) { DlgMenu_landscape::singleton().ShowVoiceTips(msg); });
SKYMAP_SLOT(TextSlot::OnAudioEnd, [](const std::string&) { DlgMenu_landscape::singleton().RecvVoiceEnd(); });
SKYMAP_SLOT(TextSlot::VoicePause, [](const std::string&) {
    DlgMenu_landscape& d = DlgMenu_landscape::singleton();
    if (d.PauseAudioButtonState2()) d.PauseAudioButton2();
});

namespace {

using hud::Show;
using hud::Shown;

bool Blank(const std::string& s) {
    for (unsigned char c : s)
        if (!std::isspace(c)) return false;
    return true;
}

void Rebuild(Transform* t) {
    if (auto* r = dynamic_cast<RectTransform*>(t)) LayoutRebuilder::ForceRebuildLayoutImmediate(r);
}

}  // namespace

// ---- host calls ----

void DlgMenu_landscape::playVoice(const std::string& msg) { HostBridge::Current().Call("playVoice", msg); }
void DlgMenu_landscape::pauseVoice() { HostBridge::Current().Call("pauseVoice"); }
void DlgMenu_landscape::continueVoice() { HostBridge::Current().Call("continueVoice"); }
void DlgMenu_landscape::stopVoice() { HostBridge::Current().Call("stopVoice"); }
void DlgMenu_landscape::settingTips() { HostBridge::Current().Call("settingTips"); }
void DlgMenu_landscape::onAudioEnd() { HostBridge::Current().Call("onAudioEnd"); }

// ---- the sky map's audio tips ----

void DlgMenu_landscape::SetAudioTips(const std::string& tips, const std::string& name) {
    if (Global::IsNewSolarSystemActive() || !IsFovCircleActive() || tips == curAudioTips) return;
    curAudioTips = tips;
    CustomDebug::Log(name);
    if (!tips.empty()) {
        if (m_AudioTips_Text_Text) m_AudioTips_Text_Text->text = name;
        Rebuild(m_AudioTips_Transform);
        if (m_AudioTips_Icon_Button) {
            m_AudioTips_Icon_Button->onClick.RemoveAllListeners();
            m_AudioTips_Icon_Button->onClick.AddListener([this, tips] {
                if (isAudioPlaying) stopVoice();
                playVoice(tips);
                curAudioTipsPlaying = tips;
                isAudioPlaying = true;
            });
        }
    }
    SetAudioTipsActive(!tips.empty());
    SetAudioTipsLayoutAsync().Forget();
}

Task DlgMenu_landscape::SetAudioTipsLayoutAsync() {
    Handle<SceneObject> alive(UIAsset);
    co_await NextFrame();
    if (!alive) co_return;
    // The name's width is known only once it has been drawn.
    Rebuild(m_AudioTips_Transform);
}

void DlgMenu_landscape::SetAudioTipsActive(bool active) {
    Show(static_cast<Transform*>(m_AudioTips_Transform), active);
}

// ---- observe mode: the searched object's narration ----

void DlgMenu_landscape::ApplyObserveModeAudioTipsBySearchData(const SerchData& data) {
    if (!Global::IsNewSolarSystemActive()) return;
    if (data.type == SerchInfoType::Star)
        ApplyObserveModeAudioTipsByStar(data.starObject);
    else if (data.type == SerchInfoType::Planet)
        ApplyObserveModeAudioTipsByPlanet(data.planetObject);
    else
        ClearObserveModeSearchAudioTips();
}

void DlgMenu_landscape::ApplyObserveModeAudioTipsByPlanet(const PlanetObject* planet) {
    if (!Global::IsNewSolarSystemActive()) return;
    if (!planet) {
        ClearObserveModeSearchAudioTips();
        return;
    }
    const auto* row = Game::DataSunSystemManager::Instance().GetDataByName(planet->name_ch);
    ShowObserveModeSearchAudioTips(planet->name_ch, row ? row->Tips : planet->tips);
}

void DlgMenu_landscape::ApplyObserveModeAudioTipsByStar(const StarObject* star) {
    if (!Global::IsNewSolarSystemActive()) return;
    if (star && star->isNewConstellationStar && star->dataNew)
        ShowObserveModeSearchAudioTips(star->name, star->dataNew->Tips);
    else
        ClearObserveModeSearchAudioTips();
}

void DlgMenu_landscape::ShowObserveModeSearchAudioTips(const std::string& name, const std::string& tips) {
    if (!Global::IsNewSolarSystemActive()) return;
    if (Blank(tips)) {
        ClearObserveModeSearchAudioTips();
        return;
    }
    curAudioTips = curAudioTipsPlaying = tips;
    if (m_AudioTips_Text_Text) m_AudioTips_Text_Text->text = name;
    if (m_AudioTips_Icon_Button) {
        m_AudioTips_Icon_Button->onClick.RemoveAllListeners();
        m_AudioTips_Icon_Button->onClick.AddListener([this] { PlayCurrentObserveModeAudioTips(); });
    }
    SetObserveModeGyroTipsTextsVisible(false);
    SetObserveModeAudioTipsPosition();
    Show(static_cast<Transform*>(m_AudioTips_Transform), true);
    Rebuild(m_AudioTips_Transform);
}

void DlgMenu_landscape::SetObserveModeAudioTipsPosition() {
    RectTransform* label = m_AudioTips_Transform;
    auto* line = dynamic_cast<RectTransform*>(m_GyroState_TipsText3_Transform);
    if (!label || !line || !label->parent()) return;
    auto* parent = dynamic_cast<RectTransform*>(label->parent());
    if (!parent) return;
    // Both live on the same overlay canvas: world positions are screen pixels.
    const Rect r = line->rect();
    const Vector3 centre = line->TransformPoint(Vector3(r.x + r.width * 0.5f, r.y + r.height * 0.5f, 0));
    const Vector3 local = parent->InverseTransformPoint(centre);
    const Rect pr = parent->rect();
    // anchoredPosition is measured from the anchor (the parent's centre for this label).
    const float anchorY = pr.y + pr.height * (label->anchorMin.y + label->anchorMax.y) * 0.5f;
    label->anchoredPosition = Vector2(0, local.y - anchorY);
}

void DlgMenu_landscape::ClearObserveModeSearchAudioTips() {
    Show(static_cast<Transform*>(m_AudioTips_Transform), false);
    if (m_AudioTips_Icon_Button) m_AudioTips_Icon_Button->onClick.RemoveAllListeners();
    curAudioTips.clear();
    curAudioTipsPlaying.clear();
    isAudioPlaying = false;
}

void DlgMenu_landscape::PlayCurrentObserveModeAudioTips() {
    if (Blank(curAudioTipsPlaying)) return;
    CustomDebug::Log("[DlgMenu_landscape] AudioTips/Icon triggered. tips=" + curAudioTipsPlaying);
    if (isAudioPlaying) stopVoice();
    playVoice(curAudioTipsPlaying);
    isAudioPlaying = true;
}

void DlgMenu_landscape::TryPlayCurrentObserveModeAudioTips() {
    if (!Global::IsNewSolarSystemActive() || !m_AudioTips_Transform) return;
    if (!m_AudioTips_Transform->gameObject()->activeInHierarchy()) return;
    Button* icon = m_AudioTips_Icon_Button;
    if (!icon || !icon->gameObject()->activeInHierarchy() || !icon->enabled()) return;
    PlayCurrentObserveModeAudioTips();
}

// ---- host feedback and the narration panel ----

void DlgMenu_landscape::FitNarrationPanel() {
    Text* text = m_ShowAudioText_Audio_Text_Text;
    RectTransform* panel = m_ShowAudioText_RectTransform;
    if (!text || !panel) return;
    if (auto* tr = dynamic_cast<RectTransform*>(text->transform())) {
        // A long narration wraps inside the screen instead of running off it.
        tr->sizeDelta.x = std::min(text->preferredWidth(), MaxNarrationTextWidth);
        panel->sizeDelta.x = tr->sizeDelta.x + 175.0f;
    }
    Rebuild(panel);
}

void DlgMenu_landscape::ShowVoiceTips(const std::string& tips) {
    if (Global::IsNewSolarSystemActive()) Show(static_cast<Transform*>(m_AudioTips_Transform), false);
    pauseTime = -1;
    Show(m_ShowAudioText_Audio_Pause_Button, true);
    Show(m_ShowAudioText_Audio_Start_Button, false);
    Show(m_ShowAudioText_Transform, true);
    SetGyroStatePanelVisible(false);
    if (m_ShowAudioText_Audio_Text_Text) m_ShowAudioText_Audio_Text_Text->text = tips;
    FitNarrationPanel();
    if (DlgSimulation::Exists() && DlgSimulation::singleton().IsVisible()) DlgSimulation::singleton().BringToFront();
}

void DlgMenu_landscape::RecvVoiceEnd() {
    if (Global::IsNewSolarSystemActive()) Show(static_cast<Transform*>(m_AudioTips_Transform), false);
    if (!Shown(m_ShowAudioText_Transform)) return;
    Show(m_ShowAudioText_Audio_Pause_Button, false);
    Show(m_ShowAudioText_Audio_Start_Button, true);
    pauseTime = 0;
    isAudioPlaying = false;
}

void DlgMenu_landscape::PlayAudioButton2() {
    pauseTime = -1;
    Show(m_ShowAudioText_Audio_Pause_Button, true);
    Show(m_ShowAudioText_Audio_Start_Button, false);
    if (isAudioPlaying)
        continueVoice();
    else
        playVoice(curAudioTipsPlaying);
}

void DlgMenu_landscape::PauseAudioButton2() {
    // A paused narration counts as started, so play resumes it.
    isAudioPlaying = true;
    pauseTime = 0;
    Show(m_ShowAudioText_Audio_Pause_Button, false);
    Show(m_ShowAudioText_Audio_Start_Button, true);
    pauseVoice();
}

void DlgMenu_landscape::CloseAudioButton2() {
    stopVoice();
    pauseTime = -1;
    Show(m_ShowAudioText_Transform, false);
    SetGyroStatePanelVisible(true);
    if (DlgSimulation::Exists() && DlgSimulation::singleton().IsVisible()) DlgSimulation::singleton().BringToFront();
}

bool DlgMenu_landscape::PauseAudioButtonState2() const {
    return IsVisible() && Shown(m_ShowAudioText_Transform) && m_ShowAudioText_Audio_Pause_Button &&
           m_ShowAudioText_Audio_Pause_Button->gameObject()->activeSelf();
}

void DlgMenu_landscape::VoiceLoopStep(float dt) {
    if (pauseTime < 0) return;
    pauseTime += dt;
    if (pauseTime >= VoiceCloseSeconds) {
        pauseTime = -1;
        Show(m_ShowAudioText_Transform, false);
        SetGyroStatePanelVisible(true);
    }
}

Task DlgMenu_landscape::VoiceLoop(CancellationToken token) {
    Handle<SceneObject> alive(UIAsset);
    while (!token.IsCancellationRequested()) {
        co_await NextFrame(token);
        if (!alive) co_return;
        VoiceLoopStep(Time::deltaTime);
    }
}

}  // namespace skymap
