// The observe simulation dialog: the session that turns and zooms the view onto a target the way
// the telescope in observe mode would show it, and the instruments of that screen (heading tape,
// magnification and zoom tape, zoom drag, observe guide, top bar). Holds its elements by
// reference; the layout owns them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "astro/CelestialCoordinates.h"
#include "core/DlgBase.h"
#include "platform/core/math.h"
#include "platform/core/scene.h"
#include "platform/core/task.h"

namespace skymap {

class Button;
class Image;
class Text;
class RectTransform;

class DlgSimulation : public DlgBase<DlgSimulation> {
public:
    // Session constants.
    static constexpr float ObserveStartFov = 100;
    static constexpr float ObserveCameraEndFov = 1;
    static constexpr float ObserveSunMoonEndVirtualFov = 0.5f;
    static constexpr float ObservePlanetEndVirtualFov = 0.03f;
    static constexpr float ObserveCancelRestoreFov = 30;
    static constexpr float ObserveDuration = 3;
    static constexpr float ObserveRotateMinDuration = 0.15f;
    static constexpr float ObserveRotateMaxDuration = 1.2f;
    // The device-restore stage: slowest matched switch-on (a phone held by hand moves faster than a
    // few degrees a second, and the switch-on would never catch up) and the grace after its time.
    static constexpr float ObserveRestoreMinRotateSpeed = 20;
    static constexpr float ObserveRestoreGraceSeconds = 1;
    static constexpr const char* ObserveButtonText = "观测";
    static constexpr const char* CancelButtonText = "取消";

    // Instrument constants.
    static constexpr float DirectionStep = 15;
    // Width given to the root of the line ticks when the layout has none and CacheDirectionTicks
    // creates it.
    static constexpr float DirectionScaleWidth = 535;
    // A layout with another number of labels gets a warning and still works. Nine labels 15
    // degrees apart reach 60 degrees to either side of the middle one.
    static constexpr int DirectionTickCount = 9;
    // The field of view, in degrees, that counts as zoom 1. With the scale of 3 below, a field of
    // 60 reads 3X and a field of 20 reads 9X.
    static constexpr float ZoomBaseFov = 60;
    static constexpr float TelescopeMagnificationScale = 3;
    static constexpr int ZoomTickCount = 15;
    static constexpr float ZoomMajorTickWidth = 45;
    static constexpr float ZoomMinorTickWidth = 30;
    // The zoom tape is logarithmic: one tick is a third of a doubling, so going from 3X to 6X
    // moves it by three ticks.
    static constexpr float ZoomTickStepLevel = 1.0f / 3.0f;
    static constexpr float ObserveGuideCircleSize = 400;
    // Measured along ArrowRoot's up, so turning the root carries the arrow round the ring. Its
    // centre lies 56 beyond the circle's radius of 200.
    static constexpr float ObserveGuideArrowDistance = 256;
    static constexpr float ObserveGuideArrowSize = 120;
    // Inside the circle, on the arrow's side. The text is moved there and not rotated, so its
    // digits stay upright.
    static constexpr float ObserveGuideTextDistance = 128;

    std::string fileName() const override { return "DlgSimulation"; }
    Anchor anchor() const override { return Anchor::FillCanvas(); }
    void Init() override;
    void Init2() override;
    void OnShow() override;
    void SetVisible(bool visible) override;
    void BringToFront();

    // ---- session ----
    // `carrier`, when given, is the scene object the target rides on (the body, the star, the
    // star field): the session then follows the target as the sky turns and the bodies move.
    bool SetObserveTarget(const Vector3& target, std::optional<PlanetName> solarPlanet, bool isTopRankObject,
                          const Transform* carrier = nullptr);
    // Whether a target offered now would be dropped: during the start transition every offer,
    // during the cancel one that is not worth observing.
    bool DropsObserveTarget(std::optional<PlanetName> solarPlanet, bool isTopRankObject) const {
        return m_observeTransitionRunning && (m_isObserving || !ShouldEnableObserveForTarget(solarPlanet, isTopRankObject));
    }
    void OnClickObserveButton();
    void StartObserve();
    void CancelObserve();
    void BeginCancelObserveTransition();
    void StartCancelObserveTransition();
    void ForceStopObserve(bool restoreDefaultFov, bool restoreGyro);
    bool HasActiveObserveState() const { return m_isObserving || m_observeTransitionRunning; }
    bool IsSameObserveTarget(const Vector3& target, std::optional<PlanetName> solarPlanet, bool isTopRankObject) const;
    bool IsObserveSessionCurrent(int id) const { return id == m_observeSessionId; }
    bool IsObserveSessionActive(int id) const;
    void UpdateObserveButtonState();
    void SetObserveUiInteractive(bool interactive);
    static bool ShouldEnableObserveForTarget(std::optional<PlanetName> planet, bool isTopRank) {
        return planet.has_value() || isTopRank;
    }

    float GetCameraFov() const;
    float GetClampedCameraFov() const;
    void ApplyObserveFov(float fov);
    void SyncFovLockWithCurrentView();
    void ApplyObserveRotation(const Quaternion& q);
    void ApplyObserveRotationAndFov(const Quaternion& q, float fov);
    Quaternion GetObserveCurrentRotation() const;
    Quaternion GetObserveTargetRotation(const Quaternion& fallback) const;
    // Where the target is now: on its carrier when it has one, else where it was offered.
    Vector3 CurrentObserveTarget() const;
    // Turns the view by the target's move in azimuth and altitude, as an alt-azimuth mount's
    // motors do: a target in the middle of the view stays there, one off-centre keeps its place.
    void FollowObserveTarget(const Vector3& from, const Vector3& to);
    float GetObserveTargetEndFov() const;
    static float GetObserveRestoreFov();
    static float EvaluateObserveFov(float start, float end, float t, bool log);
    static float CalculateObserveDuration(float start, float end, bool log);
    static float CalculateObserveRotateDuration(float angle);

    bool m_hasObserveTarget = false;
    bool m_isObserving = false;
    bool m_observeTransitionRunning = false;
    int m_observeSessionId = 0;
    Vector3 m_observeTarget{};
    std::optional<PlanetName> m_observeTargetPlanet;
    bool m_observeTargetIsTopRank = false;
    Handle<const Transform> m_observeTargetCarrier;  // what the target rides on, or none
    Vector3 m_observeTargetLocal{};            // the target in its carrier's frame
    bool m_hasPendingObserveTarget = false;
    Vector3 m_pendingObserveTarget{};
    std::optional<PlanetName> m_pendingObserveTargetPlanet;
    bool m_pendingObserveTargetIsTopRank = false;
    Handle<const Transform> m_pendingObserveTargetCarrier;
    bool m_hasSearchGuideTarget = false;

    // ---- instruments ----
    void OnClickZoomIn();
    void OnClickZoomOut();
    void OnClickTopBarSearch();
    void OnClickHome();
    void EnableDirectionSensor();
    void StartDirectionLoop();
    void UpdateDirectionIndicator();
    void UpdateDirectionScale(float heading);
    void UpdateZoomScaleUI();
    void HandleZoomDragInput();
    void ApplyZoomDrag(float deltaY, float startFov);
    void UpdateObserveGuideIndicator();
    bool ShouldShowObserveGuide() const;
    std::optional<float> TryGetSensorHeading() const;
    static std::optional<float> TryGetCompassHeading();
    static std::optional<float> TryGetCameraForwardHeading();
    static std::string FormatHeadingLabel(float value);
    // Observe-view sizes of the new-set bodies (see ObserveBodySizes.cpp).
    void UpdateObserveBodySizes();
    static double TrueAngularDiameterDeg(PlanetName planet, double distanceAu);
    static float ObserveBodyDiameter(float templateDiameter, double trueDiameterDeg, float fov);
    static std::string FormatZoomRatio(float ratio);
    // The Sun warning (see ObserveSunWarning.cpp): degrees from the view's edge out to the Sun
    // (0 or less: in view), none without a camera or a Sun.
    static std::optional<float> SunDegreesOutsideView();
    bool ShouldShowSunWarning() const;
    void UpdateSunWarning();

    // Points at elements the layout owns. Either pointer is tested before use in
    // UpdateDirectionScale.
    struct Tick {
        Text* text = nullptr;
        RectTransform* rect = nullptr;
    };
    std::vector<Tick> m_directionLabelTickList;
    // The x of each label as first cached, index for index with the label list. The tape is laid
    // out from these values, so shifts do not add up from frame to frame.
    std::vector<float> m_directionLabelTickBaseX;
    std::vector<Tick> m_directionLineTickList;
    std::vector<float> m_directionLineTickBaseX;
    // Ordered from top to bottom; the base lists below share its indices.
    std::vector<Image*> m_zoomTickImageList;
    std::vector<float> m_zoomTickBaseY;
    std::vector<float> m_zoomTickBaseHeight;
    // Used as it stands unless the cached ticks give a spacing of at least 1.
    float m_tickSpacing = 70;
    float m_zoomTickSpacing = 30;
    // Wrapped into 0 to 360 only when it is copied to m_shownHeading.
    float m_smoothedHeading = 0;
    // Cleared when the heading is lost, so the next reading is taken over at once and not swept to
    // from an old angle.
    bool m_headingInited = false;
    float m_shownHeading = 0;
    bool m_zoomDragActive = false;
    float m_zoomDragStartY = 0;
    // The field at the moment of the press, from which the whole drag is computed.
    float m_zoomDragStartFov = 0;
    // Keeps StartDirectionLoop from starting a second loop beside a running one.
    bool m_directionLoopRunning = false;

    // Bound elements.
    RectTransform* m_DirectionScaleRoot = nullptr;
    Image* m_DirectionPoint_Image = nullptr;
    Button* m_SearchButton_Button = nullptr;
    Button* m_PlusButton_Button = nullptr;
    Button* m_MinusButton_Button = nullptr;
    Text* m_ScaleText_Text = nullptr;
    RectTransform* m_TicksText = nullptr;
    Button* m_Home_Button = nullptr;
    Button* m_ObserveButton_Button = nullptr;
    Text* m_ObserveButton_Text = nullptr;
    RectTransform* m_ObserveSearchGuide = nullptr;
    RectTransform* m_Circle = nullptr;
    RectTransform* m_ArrowRoot = nullptr;
    RectTransform* m_Arrow = nullptr;
    Text* m_AngleText_Text = nullptr;
    RectTransform* m_SunWarning = nullptr;
    Text* m_SunWarning_Text = nullptr;

private:
    void InitObserveUI();
    void InitDirectionUI();
    void CacheDirectionTicks();
    void InitZoomUI();
    void CacheZoomTicks();
    void InitObserveGuideUI();
    void SetObserveTargetState(const Vector3& target, std::optional<PlanetName> planet, bool isTopRank,
                               const Transform* carrier);
    void ClearPendingObserveTarget();
    void ApplyPendingObserveTarget();
    void FinishCancelObserveTransition();
    void ReleaseHandInput();
    void SetGyroState(bool active, bool ensureFront);
    void SetLabelsHidden(bool hidden);

    Task RunStartObserve();
    Task RunCancelObserve();
    Task RunObserveRotateStage(Quaternion r0, Quaternion r1, float fov, int id);
    // `aim`: each frame the view is also turned onto the target where it is now.
    Task RunObserveZoomStage(float start, float end, float duration, bool log, int id, bool aim = false);
    Task RunObserveTracking(int id);
    Task RunObserveGyroRestoreStage(int id);
    Task RunDirectionLoop();

    bool m_guideInited = false;
    std::map<PlanetName, float> m_bodyTemplateDiameter;
};

// What the observe dialog asks of the main display; the display's files fill these in. A link
// that is not filled is skipped, so observe/ builds and tests without the display.
struct ObserveLinks {
    void (*RestoreDefaultObserveFov)() = nullptr;              // DlgMenu_landscape
    void (*TryPlayCurrentObserveModeAudioTips)() = nullptr;    // DlgMenu_landscape
    void (*OnSerchClickFromSimulation)() = nullptr;            // DlgMenu_landscape
};
ObserveLinks& GetObserveLinks();

}  // namespace skymap
