// The main head-up display: a full-screen dialog over the sky. This file declares the whole
// dialog; each feature lives in its own source file:
//   DlgMenu_landscape.cpp  binding of the named children, set-up, host buttons, frame rate, Milky Way
//   HudShell.cpp           side menu, display toggles, tap on the sky, first-use guides
//   HudSearch.cpp          object search and its list (SerchData.h), the host's search by name
//   HudTelescope.cpp       telescope record, mode switch, field-of-view lock, eyepiece picker and circle
//   HudVoice.cpp           audio tips and the narration panel
//   DlgMenu_location.cpp   position panel, info line, elevation
//   DlgMenu_attitude.cpp   attitude and calibration controls
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "astro/CelestialCoordinates.h"
#include "core/DlgBase.h"
#include "hud/SerchData.h"
#include "hud/TelescopeData.h"
#include "platform/core/datetime.h"
#include "platform/core/task.h"

namespace skymap {

class Button;
class Image;
class InputField;
class MeshRenderer;
class RecycledList;
class TextMesh;
class Text;
class Texture2D;
struct PointerEventData;
class InitScrollRect_Default;

class DlgMenu_landscape : public DlgBase<DlgMenu_landscape> {
public:
    std::string fileName() const override { return "DlgMenu_landscape"; }
    Anchor anchor() const override { return Anchor::FillCanvas(); }
    void Init() override;
    void Init2() override;

    // ---- host calls ----
    void onInit();
    void OnHomeClick();
    void OnClickFS();
    void OnClickEE();
    void OnClickXJ();
    void OnEscape() { OnHomeClick(); }
    void GetFovData();

    // ---- shell: side menu, toggles, tap on the sky, guides (HudShell.cpp) ----
    void ShowMenu();
    void HideMenu();
    void OnClickEmpty(PointerEventData& eventData);
    void OnRedClick();
    void SetRedMode(bool isRed);
    void OnMesh1Click();
    void OnMesh2Click();
    void ApplyMeshGridStatusByMode();
    void OnNebulaClick();
    void OnConstellationClick();
    void OnGuideClick();
    void OnClickGuide2();
    void DisplayGuide4();
    void HideAllGuide();
    void SetActiveGuide1(bool active);
    void SetActiveGuide2(bool active);
    void SetActiveGuide4(bool active);

    bool m_MenuState = false;
    bool m_MenuMove = false;
    bool m_guideState = false;
    bool m_mesh1State = false;
    bool m_mesh2State = false;
    bool m_ConstellationState = false;
    bool IsNebulaActive = true;
    static constexpr float MenuOutX = 0.0f, MenuInX = 130.0f, MenuSlideSeconds = 0.3f;

    void ShowFPS();
    void SetMilkywayAlpha(float alpha);
    void InitDirText();
    void SetNorthSouthEastWestTextSize(float size);

    // ---- search (HudSearch.cpp) ----
    void OnSerchClick() { OpenSerchPanel(false); }
    void OnSerchClickFromSimulation() { OpenSerchPanel(true); }
    void OpenSerchPanel(bool fromSimulation);
    void OpenCalibrationSerch();
    void CloseSerchPanel();
    void SetSerchPanelState(bool isUp);
    void OnSerchInput(const std::string& content);
    void OnSerchPanelInit();
    void OnCalibrationPanelInit();
    void RefreshCell(SceneObject* cell, int idx);
    void SetPic(SceneObject* cell, const std::string& iconName);
    static float ResizeImage(int x, int y, int max_x, int max_y);
    void SetMoonIcon(SceneObject* cell);
    void OnSerchByName(const std::string& name);
    // `carrier`: the scene object the target rides on (its star, body or the star field), so the
    // observe session can follow it as the sky turns.
    void ApplySearchAimTarget(Vector3 targetPos, std::optional<PlanetName> solarPlanet, bool isTopRankObject,
                              const Transform* carrier = nullptr);
    bool NotifySimulationObserveTarget(Vector3 targetPos, std::optional<PlanetName> solarPlanet, bool isTopRankObject,
                                       const Transform* carrier = nullptr);
    static bool IsTopRankObserveStar(const StarObject* star);
    // In observe mode: the session would drop a target offered now (see DlgSimulation).
    static bool ObserveSessionDrops(std::optional<PlanetName> solarPlanet, bool isTopRankObject);
    void MoveSerchPanelAboveSimulation();
    void RestoreSerchPanelTransformIfNeeded();
    void AddLegacyDefaultSolarSystemSearchItems();
    void AddDefaultSolarSystemSearchItemsForNewMode();
    void AddSearchPlanetData(PlanetObject* planet);
    std::vector<StarObject*> GetDefaultSearchStarsForNewMode();
    bool TryHandleObserveModeSearchCommand(const std::string& content);
    static std::string BuildObserveModeTestJson(bool isObserve);
    // The row's choice action (a tap on its "BG").
    void ChooseRow(const SerchData& data);
    // Publishes the current rows to the list: the row count and the rows go together.
    void PublishRows();

    std::vector<SerchData> curSerchData;
    RecycledList* loop = nullptr;
    std::unordered_map<std::string, std::shared_ptr<Texture2D>> m_SpriteDic;
    bool CalibrationSerch = false;
    bool m_observeModeTestConsumedInCurrentSearchSession = false;
    Handle<Transform> m_serchPanelOriginalParent;
    int m_serchPanelOriginalSiblingIndex = -1;
    bool m_serchPanelMovedForSimulation = false;
    static constexpr int MaxStarRows = 51, MaxNebulaRows = 500;
    static constexpr float TitleRowHeight = 80.0f, ObjectRowHeight = 140.0f;

    // ---- telescope record, mode, field of view, eyepiece picker and circle (HudTelescope.cpp) ----
    // False (logged, nothing changed) when the text is not a valid telescope record.
    bool ParseJson(const std::string& json);
    void SetObserveMode(bool isObserve);
    void OnFovClick();
    void SetFovPanel(bool isActive);
    void InitFovPanel();
    void Update_Scroll(RectTransform* content, const std::vector<std::string>& listText);
    std::vector<std::string> GetStr() const;
    static float GetNumber(const std::string& str);
    void OnSelectFovConfirmClick();
    void SetFovLock(float Dm, float Do);
    void ApplyNewSolarSystemDefaultFov();
    bool TryGetDefaultObserveFov(float& fov) const;
    void RestoreDefaultObserveFov();
    void CacheCameraChildComponents();
    void SetCameraCircleScale();
    // The eyepiece quad's uniform scale that puts its ring (at `ringRadius` × `quadHalfSide` from
    // its centre, `quadDepth` in front of the camera) on a circle `skyDiameter` degrees across as
    // seen from the centre of a sphere of `sphereRadius`, the camera `cameraDistance` behind
    // that centre on the view axis. 0 when the geometry gives none.
    static float EyepieceCircleScale(float skyDiameter, float cameraDistance, float sphereRadius, float quadDepth,
                                     float quadHalfSide, float ringRadius = EyepieceRingRadius);
    void SetCameraCircleActive(bool active);
    bool IsFovCircleActive() const;
    void HideCameraChildObjects();
    void SetCameraArrow(bool active, float angle);
    void StartFovTextLoop();
    void UpdateFovText();
    static std::string FormatFovText(float fov);

    std::optional<TelescopeData> telescopeData;
    struct FovPair {
        float eyepiece = 0, focalLength = 0;
    } m_defaultFov;
    static constexpr float NewSolarSystemDefaultFov = 30.0f;
    static constexpr float FovRowPitch = 50.0f;
    // The locked view shows this many eyepiece fields across (180 × Fe ÷ Fo against 60 × Fe ÷ Fo).
    static constexpr float EyepieceFieldsAcross = 3.0f;
    // The ring's radius in the eyepiece picture, a fraction of the picture's half side (the asset
    // tool draws it there).
    static constexpr float EyepieceRingRadius = 0.985f;
    static constexpr float DefaultFocalLength = 700.0f;
    static inline const std::vector<float> DefaultEyepieces{6, 8, 10, 12.5f, 20, 25};
    bool m_initFov = false;
    std::vector<std::string> m_fovRows;  // the picker's rows, rebuilt from each record
    std::string curFovStr;
    Handle<Transform> m_CameraChild;
    Handle<MeshRenderer> m_CameraChildRenderer;
    Handle<Transform> m_CameraChildArrow;
    bool m_cameraChildArrowLooked = false;
    bool m_fovTextLoopRunning = false;
    InitScrollRect_Default* m_fovList = nullptr;

    // ---- audio tips and narration (HudVoice.cpp) ----
    void SetAudioTips(const std::string& tips, const std::string& name);
    void SetAudioTipsActive(bool active);
    void ApplyObserveModeAudioTipsBySearchData(const SerchData& data);
    void ApplyObserveModeAudioTipsByPlanet(const PlanetObject* planet);
    void ApplyObserveModeAudioTipsByStar(const StarObject* star);
    void ShowObserveModeSearchAudioTips(const std::string& name, const std::string& tips);
    void SetObserveModeAudioTipsPosition();
    void ClearObserveModeSearchAudioTips();
    void PlayCurrentObserveModeAudioTips();
    void TryPlayCurrentObserveModeAudioTips();
    void ShowVoiceTips(const std::string& tips);
    void RecvVoiceEnd();
    void PlayAudioButton2();
    void PauseAudioButton2();
    void CloseAudioButton2();
    bool PauseAudioButtonState2() const;
    void VoiceLoopStep(float dt);  // one pass of the close countdown
    void playVoice(const std::string& msg);
    void pauseVoice();
    void continueVoice();
    void stopVoice();
    void settingTips();
    void onAudioEnd();
    // The narration panel closes this long after a pause or the end, in seconds.
    static constexpr float VoiceCloseSeconds = 15.0f;
    static constexpr float MaxNarrationTextWidth = 1400.0f;  // canvas units, of 1920

    bool ToggleVoice = false;
    std::string curAudioTips;
    std::string curAudioTipsPlaying;
    bool isAudioPlaying = false;
    float pauseTime = -1.0f;
    float voiceTime = -1.0f;

    // ---- gyroscope state panel: showing and hiding it and its hint lines ----
    void SetGyroStatePanelVisible(bool visible);
    void SetObserveModeGyroTipsTextsVisible(bool visible);

    // ---- named children, bound in Init ----
    Button* m_Home_Button = nullptr;
    Button* m_EE_Button = nullptr;
    Button* m_XJ_Button = nullptr;
    Button* m_Mirror_Button = nullptr;
    Button* m_Menu_Button = nullptr;
    Button* m_Guide_Button = nullptr;
    Button* m_Serch_Button = nullptr;
    Button* m_Calibration_Button = nullptr;
    Button* m_Return_Button = nullptr;
    Transform* m_FPS_Transform = nullptr;
    Text* m_Fov_Text = nullptr;
    Transform* m_Test_Transform = nullptr;
    Transform* m_GyroErrorTips_Transform = nullptr;
    Transform* m_GyroErrorTips2_Transform = nullptr;
    // side menu
    RectTransform* m_Buttons_Transform = nullptr;
    Transform* m_Buttons_BG_Transform = nullptr;
    Button* m_Buttons_Fov_Button = nullptr;
    Transform* m_Buttons_Fov_Image_Transform = nullptr;
    Button* m_Buttons_Red_Button = nullptr;
    Transform* m_Buttons_Red_Image_Transform = nullptr;
    Button* m_Buttons_Mesh1_Button = nullptr;
    Transform* m_Buttons_Mesh1_Image_Transform = nullptr;
    Button* m_Buttons_Mesh2_Button = nullptr;
    Transform* m_Buttons_Mesh2_Image_Transform = nullptr;
    Button* m_Buttons_Nebula_Button = nullptr;
    Transform* m_Buttons_Nebula_Image_Transform = nullptr;
    Button* m_Buttons_Constellation_Button = nullptr;
    Transform* m_Buttons_Constellation_Image_Transform = nullptr;
    // guides
    Transform* m_Guide1_Transform = nullptr;
    Transform* m_Guide2_Transform = nullptr;
    Transform* m_Guide3_Transform = nullptr;
    Transform* m_Guide4_Transform = nullptr;
    Button* m_Guide1_Image_Button = nullptr;
    Button* m_Guide2_Image_Button = nullptr;
    Button* m_Guide4_Image_Button = nullptr;
    // search panel
    Transform* m_SerchPanel_Transform = nullptr;
    Transform* m_SerchPanel_BG_Transform = nullptr;
    RectTransform* m_SerchPanel_Root_Transform = nullptr;
    InputField* m_SerchPanel_Root_InputField_InputField = nullptr;
    RectTransform* m_SerchPanel_Root_VerticalScroll_Transform = nullptr;
    Transform* m_SerchPanel_Root_VerticalScroll_Content_Transform = nullptr;
    Transform* m_SerchPanel_Calibration_Transform = nullptr;
    // eyepiece picker
    Transform* m_SelectFov_Transform = nullptr;
    Button* m_SelectFov_Confirm_Button = nullptr;
    Transform* m_SelectFov_VerticalScroll_Transform = nullptr;
    RectTransform* m_SelectFov_VerticalScroll_Content_Transform = nullptr;
    // audio tips and narration panel
    RectTransform* m_AudioTips_Transform = nullptr;
    Text* m_AudioTips_Text_Text = nullptr;
    Button* m_AudioTips_Icon_Button = nullptr;
    Transform* m_ShowAudioText_Transform = nullptr;
    RectTransform* m_ShowAudioText_RectTransform = nullptr;
    Button* m_ShowAudioText_Audio_Start_Button = nullptr;
    Button* m_ShowAudioText_Audio_Pause_Button = nullptr;
    Button* m_ShowAudioText_Audio_CloseButton_Button = nullptr;
    Text* m_ShowAudioText_Audio_Text_Text = nullptr;
    // gyroscope state panel
    Transform* m_GyroState_Transform = nullptr;
    Button* m_GyroState_Button = nullptr;
    Text* m_GyroState_Text_Text = nullptr;
    Transform* m_GyroState_Image_Transform = nullptr;
    Transform* m_GyroState_Tips_Transform = nullptr;
    Transform* m_GyroState_TipsText_Transform = nullptr;
    Transform* m_GyroState_TipsText2_Transform = nullptr;
    Transform* m_GyroState_TipsText3_Transform = nullptr;

    // ---- named children the attitude and calibration controls use (wired by their own file) ----
    Button* m_Buttons_Gyro_Button = nullptr;
    Transform* m_Buttons_Gyro_Image_Transform = nullptr;
    Transform* m_CalibrationPanel_Transform = nullptr;
    Transform* m_CalibrationPanel_Cirque_Transform = nullptr;
    Text* m_CalibrationPanel_TipsAngle_Text = nullptr;
    Text* m_CalibrationPanel_Tips3_Text = nullptr;
    Button* m_CalibrationPanel_Return_Button = nullptr;
    bool IsPosPanelActive() const;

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
    void OnGyroClick();
    void EnsureGyroUiFront();
    void OnGyroStateClick();
    float GetLerpRotation(float rotation);
    const char* GetAccuracyTips() const;
    void OnCalibrationReturnClick();
    void SetAccuracy();
    void LoadAccuracy();
    void SetAccuracyTips2();
    void OnCalibrationClick();
    void OpenPermissionCamera();
    void SetCameraState(bool active);
    // "Calibration" is offered while the attitude drive is on and no camera calibration runs.
    void ShowCalibrationEntry();
    void OnReturnClick();
    void RestoreSimulationFrontIfVisible();
    // One pass of the hint lines (the LoadAccuracy loop runs it every frame).
    void UpdateHintLines();

    bool m_Calibrating = false;  // a camera calibration runs
    float m_Accuracy = 0;        // the compass accuracy score
    float m_gyroRotation = 0;    // the smoothed heading shown in the calibration panel
    std::vector<float> m_gyroRotationList;  // the last 20 per-frame turning angles, degrees
    Vector3 m_preCamForward{};
    float m_turnText = 0;  // −1 held still .. 1 turning
    std::optional<CancellationTokenSource> cts;  // the pending wait for the camera permission
    static constexpr const char* KeyAccuracy = "m_Accuracy";
    static constexpr const char* KeyAccuracyMinutes = "m_AccuracyMinutes";
    static constexpr const char* KeyAccuracyDay = "m_AccuracyDay";
    static constexpr const char* KeyAccuracyYear = "m_AccuracyYear";

    SceneObject* m_CLineOjbect = nullptr;
    SceneObject* m_nebulaParent = nullptr;
    // The Milky Way ("Galaxy" under "Stars") and its first mesh renderer, bound once at set-up.
    Handle<SceneObject> m_Galaxy;
    Handle<MeshRenderer> m_GalaxyRenderer;
    std::vector<TextMesh*> m_listDirText;

private:
    Task ShowFPSAsync();
    Task ShowMenuAsync();
    Task HideMenuAsync();
    Task SetAudioTipsLayoutAsync();
    Task DefaultRowsAsync(bool calibration);
    Task FovPickerLoop();
    Task FovTextLoop();
    Task VoiceLoop(CancellationToken token);
    void SetPicture(Image* image, const std::shared_ptr<Texture2D>& texture, const std::string& name);
    void FitNarrationPanel();
    bool m_fpsRequested = false;
    CancellationTokenSource m_voiceLoopSource;
    // location
    Task ShowInfoLoop();
    Task GetEleAsync(float latitude, float longitude);
    Task SetMapAsync();
    bool infoLoopRunning_ = false;
    // attitude and calibration
    Task OnGyroStateClickAsync();
    Task LoadAccuracyAsync();
    Task OpenPermissionCameraAsync(CancellationToken token);
    bool calibrationPanelLoop_ = false;
    bool hintSunKnown_ = false;
    Handle<Transform> hintSun_;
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
