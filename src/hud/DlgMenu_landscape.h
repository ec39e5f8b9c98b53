// The main head-up display: a full-screen dialog over the sky. This holds its life cycle, the
// host buttons, the frame-rate read-out and the outputs the view control drives; the search,
// side menu, toggles, guides and panels are filled in by their own files.
#pragma once

#include <string>
#include <vector>

#include "core/DlgBase.h"
#include "platform/core/datetime.h"
#include "platform/core/task.h"

namespace skymap {

class Button;
class InputField;
class MeshRenderer;
class TextMesh;
class Text;

class DlgMenu_landscape : public DlgBase<DlgMenu_landscape> {
public:
    std::string fileName() const override { return "DlgMenu_landscape"; }
    Anchor anchor() const override { return Anchor::FillCanvas(); }
    void Init() override;
    void Init2() override;

    // Host calls.
    void onInit();
    void OnHomeClick();
    void OnClickFS();
    void OnClickEE();
    void OnClickXJ();
    void OnEscape() { OnHomeClick(); }
    void GetFovData();


    void ShowFPS();
    void SetMilkywayAlpha(float alpha);
    void InitDirText();
    void SetNorthSouthEastWestTextSize(float size);

    Button* m_Home_Button = nullptr;
    Button* m_EE_Button = nullptr;
    Button* m_XJ_Button = nullptr;
    Button* m_Mirror_Button = nullptr;
    Transform* m_FPS_Transform = nullptr;
    SceneObject* m_CLineOjbect = nullptr;
    SceneObject* m_nebulaParent = nullptr;
    // The Milky Way ("Galaxy" under "Stars") and its first mesh renderer, bound once at set-up.
    Handle<SceneObject> m_Galaxy;
    Handle<MeshRenderer> m_GalaxyRenderer;
    std::vector<TextMesh*> m_listDirText;

    // ---- location: the position panel, the info line, elevation (DlgMenu_location.cpp) ----
    float m_latitude = 39.9f, m_longitude = 116.3f;
    float m_height = 0;  // metres; 0 = unknown, not shown
    Transform* m_Info_Transform = nullptr;
    Text* m_Info_Text_Text = nullptr;
    Button* m_Buttons_Position_Button = nullptr;
    Transform* m_Buttons_Position_Image_Transform = nullptr;
    Transform* m_Buttons_Position_PosPanel_Transform = nullptr;
    Button* m_Buttons_Position_PosPanel_Button_Button = nullptr;
    InputField* m_Buttons_Position_PosPanel_InputLon_InputField = nullptr;
    InputField* m_Buttons_Position_PosPanel_InputLat_InputField = nullptr;
    InputField* m_Buttons_Position_PosPanel_InputHeight_InputField = nullptr;
    void InitLocationControls();
    void OnPositionClick();
    // Applies the typed position; a field that is not a number or out of range is marked and
    // the old position kept. False when refused.
    bool OnPosPanelClick();
    void SetPosPanelActive(bool active);
    void SetPosInfo(float latitude, float longitude);
    void StartShowInfo_Upper();
    void GetEle();
    static float GetHeightByJson(const std::string& json);
    void SetMap();
    void SetMilkywayRotation();
    // The read-out for a moment: time, longitude, latitude and the height when known.
    std::string InfoLine(const DateTime& now);
    int infoLineRuns() const { return infoLineRuns_; }

    // ---- attitude and calibration controls (DlgMenu_attitude.cpp) ----
    // The attitude mode: the view follows the device (DlgCompass's switch); switching it off
    // hands the view back to the hands where it stands.
    void SetGyroState(bool active, bool ensureFront);
    bool IsGyroActive = true;
    void InitAttitudeControls();

private:
    Task ShowFPSAsync();
    bool m_fpsRequested = false;
    // location
    Task ShowInfoLoop();
    Task GetEleAsync(float latitude, float longitude);
    Task SetMapAsync();
    bool infoLoopRunning_ = false;
    int infoLineRuns_ = 0;
    float infoLon_ = 0, infoLat_ = 0;
    std::string infoLonText_, infoLatText_;
};

// Frame-rate read-out: a smoothed frame time shown twice a second.
class FPSDisplay : public Behaviour {
public:
    Text* fpsText = nullptr;
    float deltaTime = 0.0f;
    float updateInterval = 0.5f;
    float timer = 0.0f;
    void Update() override;
    SKYMAP_CLONEABLE(FPSDisplay)
};

}  // namespace skymap
