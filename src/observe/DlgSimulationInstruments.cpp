// The instruments of the observe screen: the heading tape, the magnification text and zoom tape
// with plus, minus and drag-to-zoom, the observe guide, and the top bar's search and home.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "core/AppEntry.h"
#include "core/Global.h"
#include "hud/DlgCompass.h"
#include "observe/DlgSimulation.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/render/render.h"
#include "platform/services/device.h"
#include "platform/services/host.h"
#include "platform/ui/input.h"
#include "platform/ui/resources.h"
#include "platform/ui/ui.h"
#include "view/CompassManager.h"
#include "view/InputManager.h"
#include "view/MainCameraManager.h"

namespace skymap {

namespace {

// Clockwise from north in steps of 45 degrees, so index k stands for k * 45: index 2 is 90
// degrees, east.
constexpr const char* kDirectionNames[] = {"北", "东北", "东", "东南", "南", "西南", "西", "西北"};

// Brings an angle into 0 up to but not including 360. fmod keeps the sign, so -15 stays -15 and
// becomes 345 by the addition. The last test catches a tiny negative value that rounds to exactly
// 360 when 360 is added.
float Wrap360(float a) {
    a = std::fmod(a, 360.0f);
    if (a < 0) a += 360;
    return a >= 360 ? 0 : a;
}

// The number n of a name "prefix" + n, or -1.
int NumberAfter(std::string_view name, std::string_view prefix) {
    // A name that is just the prefix, with no number behind it, is refused as well.
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return -1;
    int n = -1;
    const char* b = name.data() + prefix.size();
    const char* e = name.data() + name.size();
    auto [p, ec] = std::from_chars(b, e, n);
    // The whole rest of the name must be the number: "Tick_3" gives 3, while "Tick_3a" stops
    // before the end and gives -1.
    return ec == std::errc() && p == e && n >= 0 ? n : -1;
}

// A null pointer or a plain Transform gives null, so callers test the result instead of the input.
RectTransform* RectOf(Transform* t) { return dynamic_cast<RectTransform*>(t); }
RectTransform* RectOf(Component* c) { return c ? RectOf(c->transform()) : nullptr; }

// Touches the object only when its state differs, because the guide calls this every frame.
void SetActive(Transform* t, bool on) {
    if (t && t->gameObject()->activeSelf() != on) t->gameObject()->SetActive(on);
}

// Exists is asked first, so that the singleton is not reached for when there is none.
bool UsesGyroDevice() { return CompassManager::Exists() && CompassManager::singleton().SupportsGyro(); }

}  // namespace

// ---- set-up ----

void DlgSimulation::Init() {
    m_DirectionScaleRoot = RectOf(Child("TopBar/DirectionPanel/DirectionScaleRoot"));
    m_DirectionPoint_Image = ChildComponent<Image>("TopBar/DirectionPanel/DirectionPoint");
    m_SearchButton_Button = ChildComponent<Button>("TopBar/SearchButton");
    m_PlusButton_Button = ChildComponent<Button>("LeftZoomPanelRoot/LeftZoomPanel/PlusButton");
    m_MinusButton_Button = ChildComponent<Button>("LeftZoomPanelRoot/LeftZoomPanel/MinusButton");
    m_ScaleText_Text = ChildComponent<Text>("LeftZoomPanelRoot/LeftZoomPanel/ScaleText");
    m_TicksText = RectOf(Child("LeftZoomPanelRoot/LeftZoomPanel/TicksText"));
    m_Home_Button = ChildComponent<Button>("Home");
    m_ObserveButton_Button = ChildComponent<Button>("ObserveButton");
    if (Transform* b = Child("ObserveButton")) m_ObserveButton_Text = b->gameObject()->GetComponentInChildren<Text>(true);
    m_ObserveSearchGuide = RectOf(Child("ObserveSearchGuide"));
    m_Circle = RectOf(Child("ObserveSearchGuide/Circle"));
    m_ArrowRoot = RectOf(Child("ObserveSearchGuide/ArrowRoot"));
    m_Arrow = RectOf(Child("ObserveSearchGuide/ArrowRoot/Arrow"));
    m_AngleText_Text = ChildComponent<Text>("ObserveSearchGuide/AngleText");
    m_SunWarning = RectOf(Child("SunWarning"));
    m_SunWarning_Text = ChildComponent<Text>("SunWarning/Text");
}

// The instruments cache the base positions of their ticks before the loop starts to shift them;
// starting the loop earlier would risk caching shifted positions.
void DlgSimulation::Init2() {
    InitDirectionUI();
    InitZoomUI();
    InitObserveUI();
    InitObserveGuideUI();
    if (m_ObserveButton_Button) m_ObserveButton_Button->onClick.AddListener([this] { OnClickObserveButton(); });
    if (m_PlusButton_Button) m_PlusButton_Button->onClick.AddListener([this] { OnClickZoomIn(); });
    if (m_MinusButton_Button) m_MinusButton_Button->onClick.AddListener([this] { OnClickZoomOut(); });
    if (m_SearchButton_Button) m_SearchButton_Button->onClick.AddListener([this] { OnClickTopBarSearch(); });
    if (m_Home_Button) m_Home_Button->onClick.AddListener([this] { OnClickHome(); });
    EnableDirectionSensor();
    StartDirectionLoop();
}

// The loop skips a hidden dialog, so its instruments may be out of date when it appears; this
// refreshes them without waiting for the next frame.
void DlgSimulation::OnShow() {
    if (!Prepared) return;
    UpdateDirectionIndicator();
    UpdateZoomScaleUI();
    UpdateObserveButtonState();
}

void DlgSimulation::InitDirectionUI() {
    Transform* panel = Child("TopBar/DirectionPanel");
    if (!panel) return;
    // Only a pointer without a texture gets this picture; one set by the layout is kept.
    if (m_DirectionPoint_Image && !m_DirectionPoint_Image->texture) {
        m_DirectionPoint_Image->SetSprite("UI/DlgSimulation/compass_point",
                                          Resources::LoadTexture("UI/DlgSimulation/compass_point"));
        m_DirectionPoint_Image->type = ImageType::Simple;
        m_DirectionPoint_Image->preserveAspect = true;
    }
    CacheDirectionTicks();
}

// Collects label and line ticks in the order of their numbers, adds line ticks until there are as
// many as labels, and measures the spacing. UpdateDirectionScale pairs a label with the line of
// the same index, so both lists must keep this order.
void DlgSimulation::CacheDirectionTicks() {
    m_directionLabelTickList.clear();
    m_directionLabelTickBaseX.clear();
    m_directionLineTickList.clear();
    m_directionLineTickBaseX.clear();
    if (!m_DirectionScaleRoot) return;
    Transform* labelRoot = m_DirectionScaleRoot->Find("TickLabelRoot");
    Transform* lineRoot = m_DirectionScaleRoot->Find("TickLineRoot");
    // A layout without a line root gets one anchored at the top centre of the scale, as wide as
    // the tape.
    if (!lineRoot) {
        SceneObject* o = Scene::Current().CreateObject("TickLineRoot", m_DirectionScaleRoot, true);
        RectTransform* r = RectOf(o->transform());
        r->anchorMin = r->anchorMax = Vector2(0.5f, 1);
        r->pivot = Vector2(0.5f, 1);
        r->anchoredPosition = Vector2(0, 0);
        r->sizeDelta = Vector2(DirectionScaleWidth, 48);
        lineRoot = r;
    }

    auto collect = [](Transform* root, std::string_view prefix) {
        std::vector<std::pair<int, Text*>> found;
        if (!root) return found;
        for (int i = 0; i < root->childCount(); ++i) {
            Transform* c = root->GetChild(i);
            const int n = NumberAfter(c->gameObject()->name, prefix);
            if (n < 0) continue;
            if (Text* t = c->gameObject()->GetComponent<Text>()) found.push_back({n, t});
        }
        // Children may stand in any order in the layout, and sorting by name would put Tick_10
        // before Tick_2.
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return found;
    };
    auto labels = collect(labelRoot, "Tick_");
    // The labels may also lie directly under the scale root. Line ticks are not picked up by
    // mistake there, since "TickLine_" differs from "Tick_" at the fifth character.
    if (labels.empty()) labels = collect(m_DirectionScaleRoot, "Tick_");
    auto lines = collect(lineRoot, "TickLine_");

    for (auto& [n, t] : labels) {
        m_directionLabelTickList.push_back({t, RectOf(t)});
        // A label without a rect still gets an entry, 0, to keep both lists the same length.
        m_directionLabelTickBaseX.push_back(RectOf(t) ? RectOf(t)->anchoredPosition.x : 0);
    }
    // Missing line ticks are made like the labels, as "|" marks.
    int next = lines.empty() ? 0 : lines.back().first + 1;
    while (lines.size() < labels.size()) {
        SceneObject* o = Scene::Current().CreateObject("TickLine_" + std::to_string(next++), lineRoot, true);
        RectTransform* r = RectOf(o->transform());
        r->anchorMin = r->anchorMax = Vector2(0.5f, 1);
        r->pivot = Vector2(0.5f, 1);
        r->anchoredPosition = Vector2(0, 0);
        r->sizeDelta = Vector2(60, 24);
        Text* t = o->AddComponent<Text>();
        // The first label lends its font, alignment and colour so that the marks match the labels.
        if (!labels.empty()) {
            t->font = labels.front().second->font;
            t->alignment = labels.front().second->alignment;
            t->color = labels.front().second->color;
        }
        t->fontStyle = FontStyle::Normal;
        t->fontSize = 36;
        t->horizontalOverflow = HorizontalWrapMode::Overflow;
        t->verticalOverflow = VerticalWrapMode::Overflow;
        t->raycastTarget = false;
        t->text = "|";
        lines.push_back({next - 1, t});
    }
    for (auto& [n, t] : lines) {
        m_directionLineTickList.push_back({t, RectOf(t)});
        m_directionLineTickBaseX.push_back(RectOf(t) ? RectOf(t)->anchoredPosition.x : 0);
    }
    // A wrong count is not fatal: UpdateDirectionScale works with whatever number of labels was
    // found.
    if (int(labels.size()) != DirectionTickCount)
        CustomDebug::LogWarning("[DlgSimulation] Direction tick count mismatch. Expected " +
                                std::to_string(DirectionTickCount) + ", actual " + std::to_string(labels.size()) + ".");
    // The distance between the first two ticks, or 0 with fewer than two. A result below 1 is
    // taken as no usable layout; the line ticks are tried next, and if they fail too the previous
    // spacing stays.
    auto spacing = [](const std::vector<float>& xs) { return xs.size() >= 2 ? std::fabs(xs[1] - xs[0]) : 0.0f; };
    if (float s = spacing(m_directionLabelTickBaseX); s >= 1)
        m_tickSpacing = s;
    else if (float s2 = spacing(m_directionLineTickBaseX); s2 >= 1)
        m_tickSpacing = s2;
}

void DlgSimulation::InitZoomUI() {
    if (m_TicksText)
        if (Image* img = m_TicksText->gameObject()->GetComponent<Image>()) {
            // The root's own image is made fully transparent and deaf to touches. The drag does
            // not need it, as HandleZoomDragInput tests the rect itself.
            img->color = Color(1, 1, 1, 0);
            img->raycastTarget = false;
        }
    CacheZoomTicks();
    UpdateZoomScaleUI();
}

void DlgSimulation::CacheZoomTicks() {
    m_zoomTickImageList.clear();
    m_zoomTickBaseY.clear();
    m_zoomTickBaseHeight.clear();
    if (!m_TicksText) return;
    std::vector<std::pair<int, Image*>> found;
    for (int i = 0; i < m_TicksText->childCount(); ++i) {
        Transform* c = m_TicksText->GetChild(i);
        const int n = NumberAfter(c->gameObject()->name, "TickImage_");
        if (n < 0) continue;
        if (Image* img = c->gameObject()->GetComponent<Image>()) found.push_back({n, img});
    }
    // Number order first, because the stable sort by height below keeps it for ticks at equal
    // height.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (int(found.size()) != ZoomTickCount)
        CustomDebug::LogWarning("[DlgSimulation] Zoom tick count mismatch. Expected " + std::to_string(ZoomTickCount) +
                                ", actual " + std::to_string(found.size()) + ".");
    auto y = [](Image* img) { return RectOf(img) ? RectOf(img)->anchoredPosition.y : 0.0f; };
    // Top to bottom, the order UpdateZoomScaleUI assumes when it computes positions and alternates
    // long and short ticks by index.
    std::stable_sort(found.begin(), found.end(), [&](const auto& a, const auto& b) { return y(a.second) > y(b.second); });
    for (auto& [n, img] : found) {
        m_zoomTickImageList.push_back(img);
        m_zoomTickBaseY.push_back(y(img));
        m_zoomTickBaseHeight.push_back(RectOf(img) ? RectOf(img)->sizeDelta.y : 0);
    }
    // A distance below 1 is ignored, which also keeps a useless spacing out of the drag's
    // division.
    if (m_zoomTickBaseY.size() >= 2 && std::fabs(m_zoomTickBaseY[1] - m_zoomTickBaseY[0]) >= 1)
        m_zoomTickSpacing = std::fabs(m_zoomTickBaseY[1] - m_zoomTickBaseY[0]);
}

void DlgSimulation::InitObserveGuideUI() {
    // The flag is set only once the guide element exists, so a call made without it does not block
    // a later one.
    if (m_guideInited || !m_ObserveSearchGuide) return;
    m_guideInited = true;
    // Beneath the other instruments.
    m_ObserveSearchGuide->SetAsFirstSibling();
    // With anchors and pivot all in the middle, anchoredPosition is an offset from the parent's
    // centre. The per-frame code relies on that when it places the angle text around the circle.
    auto place = [](RectTransform* r, Vector2 pos, Vector2 size) {
        if (!r) return;
        r->anchorMin = r->anchorMax = r->pivot = Vector2(0.5f, 0.5f);
        r->anchoredPosition = pos;
        r->sizeDelta = size;
    };
    place(m_Circle, {0, 0}, {ObserveGuideCircleSize, ObserveGuideCircleSize});
    // No size of its own: it is the pivot at the circle's centre about which the arrow turns.
    place(m_ArrowRoot, {0, 0}, {0, 0});
    place(m_Arrow, {0, ObserveGuideArrowDistance}, {ObserveGuideArrowSize, ObserveGuideArrowSize});
    if (m_Arrow) {
        if (Image* img = m_Arrow->gameObject()->GetComponent<Image>()) img->preserveAspect = true;
        m_Arrow->gameObject()->SetActive(false);
    }
    if (m_AngleText_Text) {
        place(RectOf(m_AngleText_Text), {0, 0}, {200, 60});
        // Starts transparent; UpdateObserveGuideIndicator fades it in by raising the alpha.
        m_AngleText_Text->color = Color(1, 1, 1, 0);
        m_AngleText_Text->text = "";
    }
    // The guide's graphics take no touches, so they do not block what lies beneath them.
    for (RectTransform* r : {m_Circle, m_ArrowRoot, m_Arrow})
        if (r)
            if (Graphic* g = r->gameObject()->GetComponent<Graphic>()) g->raycastTarget = false;
    if (m_AngleText_Text) m_AngleText_Text->raycastTarget = false;
    UpdateObserveGuideIndicator();
}

// The compass is switched on in any case, the gyroscope only where the compass manager supports
// it. The location service is started only from the stopped state, so one that is already starting
// or running is left alone.
void DlgSimulation::EnableDirectionSensor() {
    Device& d = Device::Current();
    if (UsesGyroDevice()) d.gyro.enabled = true;
    d.compass.enabled = true;
    // The true heading needs the location service.
    if (Permission::HasUserAuthorizedPermission(Permission::FineLocation) && d.location.isEnabledByUser &&
        d.location.status() == LocationServiceStatus::Stopped)
        d.location.Start();
}

void DlgSimulation::StartDirectionLoop() {
    if (m_directionLoopRunning) return;
    // Set before the task starts, since the task may run up to its first wait at once.
    m_directionLoopRunning = true;
    RunDirectionLoop().Forget();
}

Task DlgSimulation::RunDirectionLoop() {
    while (AppEntry::Instance) {
        if (Prepared && IsVisible()) {
            UpdateDirectionIndicator();
            UpdateObserveBodySizes();
            UpdateSunWarning();
        }
        co_await NextFrame();
    }
    m_directionLoopRunning = false;
}

// ---- buttons ----

void DlgSimulation::OnClickZoomIn() {
    // A click during a transition is dropped, not kept for later.
    if (m_observeTransitionRunning || !InputManager::Exists()) return;
    InputManager::singleton().SetViewAdd();
    // Follows the zoom step so that it works on the new field; the minus button and the drag keep
    // the same order.
    SyncFovLockWithCurrentView();
}

void DlgSimulation::OnClickZoomOut() {
    if (m_observeTransitionRunning || !InputManager::Exists()) return;
    InputManager::singleton().SetViewMinus();
    SyncFovLockWithCurrentView();
}

void DlgSimulation::OnClickTopBarSearch() {
    if (m_observeTransitionRunning) return;
    if (auto open = GetObserveLinks().OnSerchClickFromSimulation) open();
}

void DlgSimulation::OnClickHome() {
    // A failed call is only logged, and the dialog stays as it is.
    if (!HostBridge::Current().Call("goHome")) CustomDebug::LogWarning("[DlgSimulation] goHome failed");
}

// ---- per frame ----

void DlgSimulation::UpdateDirectionIndicator() {
    // The first reading after a gap is taken as it is, later ones are smoothed.
    if (std::optional<float> h = TryGetSensorHeading()) {
        if (!m_headingInited) {
            m_smoothedHeading = *h;
            m_headingInited = true;
        } else {
            // Moves a share of the remaining angle that grows with the frame time: at 60 frames a
            // second 8/60, about 13 percent. Interpolating as an angle crosses north the short
            // way, from 350 to 10 by 20 degrees and not back by 340.
            m_smoothedHeading = Mathf::LerpAngle(m_smoothedHeading, *h, 8 * Time::deltaTime);
        }
        m_shownHeading = Wrap360(m_smoothedHeading);
    } else {
        // Without a heading the tape rests at 0, north.
        m_headingInited = false;
        m_shownHeading = 0;
    }
    UpdateDirectionScale(m_shownHeading);
    // The drag comes before the zoom tape so that the tape is drawn with the field the drag has
    // just set.
    HandleZoomDragInput();
    UpdateZoomScaleUI();
    UpdateObserveGuideIndicator();
}

// Gives the magnetic heading, or the true one while the location service runs and its value is
// valid. Readings that are not finite or lie outside 0 to 360 are refused; 360 itself passes and
// is wrapped to 0 by the caller.
std::optional<float> DlgSimulation::TryGetCompassHeading() {
    const Compass& c = Device::Current().compass;
    if (!c.enabled) return std::nullopt;
    auto valid = [](float v) { return std::isfinite(v) && v >= 0 && v <= 360; };
    float h = c.magneticHeading;
    if (Device::Current().location.status() == LocationServiceStatus::Running && valid(c.trueHeading)) h = c.trueHeading;
    if (!valid(h)) return std::nullopt;
    // A zero with no reading behind it is no heading.
    if (h == 0 && c.timestamp <= 0 && c.headingAccuracy < 0) return std::nullopt;
    return h;
}

// The compass direction the camera root faces, found by flattening its forward vector onto the
// ground and measuring the angle from north towards east.
std::optional<float> DlgSimulation::TryGetCameraForwardHeading() {
    Transform* root = Global::GetCameraRoot();
    if (!root) return std::nullopt;
    Vector3 f = root->forward();
    f.y = 0;
    // Looking almost straight up or down leaves no usable horizontal part: the limit is a length
    // of 0.01, about 0.6 degrees from the vertical for a unit vector.
    if (f.sqrMagnitude() < 0.0001f) return std::nullopt;
    f = f.normalized();
    Vector3 north = MainCameraManager::Exists() ? MainCameraManager::singleton().northAngle : Vector3(0, 0, 1);
    north.y = 0;
    north = north.sqrMagnitude() < 0.0001f ? Vector3(0, 0, 1) : north.normalized();
    // Up crossed with north points east: with north along +Z this gives +X. Swapping the operands
    // would mirror the heading.
    Vector3 east = Vector3::Cross(Vector3::up, north);
    east = east.sqrMagnitude() < 0.0001f ? Vector3(1, 0, 0) : east.normalized();
    // East goes first, so angles grow clockwise as on a compass: facing east gives 90, facing west
    // gives -90, which the wrap turns into 270.
    const float h = std::atan2(Vector3::Dot(f, east), Vector3::Dot(f, north)) * Mathf::Rad2Deg;
    return Wrap360(h);
}

// The compass decides whether there is a heading at all. When the compass mode is on, the camera's
// own direction is preferred, so the tape agrees with the view; the compass value steps in when
// the view is too steep for one.
std::optional<float> DlgSimulation::TryGetSensorHeading() const {
    std::optional<float> compass = TryGetCompassHeading();
    if (!compass) return std::nullopt;
    if (CompassManager::Exists() && CompassManager::singleton().CompassState)
        if (std::optional<float> cam = TryGetCameraForwardHeading()) return cam;
    return compass;
}

// Multiples of 45 get a name, other values their rounded number: 90 gives the name for east, 75
// gives "75". The remainder turns 360 back to north. The value must not be negative, since % keeps
// the sign and would index before the array.
std::string DlgSimulation::FormatHeadingLabel(float value) {
    const float k = std::round(value / 45.0f);
    if (std::fabs(value - k * 45.0f) <= 0.01f) return kDirectionNames[int(k) % 8];
    return std::to_string(Mathf::RoundToInt(value));
}

// Slides the labels within one step and then changes their text. With the default spacing of 70,
// heading 52 gives a = 45 and a shift of 7/15 * 70, about 33 to the left, with 45 in the middle
// label. At 60 the shift falls back to 0 while the texts move on by one label, so the tape seems
// to run on without a jump.
void DlgSimulation::UpdateDirectionScale(float h) {
    const int n = int(m_directionLabelTickList.size());
    if (n == 0) return;
    const float a = std::floor(h / DirectionStep) * DirectionStep;
    const float shift = (h - a) / DirectionStep * m_tickSpacing;
    const bool templateBase = int(m_directionLabelTickBaseX.size()) == n;
    const bool lineTemplateBase = m_directionLineTickBaseX.size() == m_directionLineTickList.size();
    for (int i = 0; i < n; ++i) {
        const int offset = i - n / 2;
        // Wrapping matters around north: with heading 5 the label left of the middle would be -15
        // and shows 345.
        const float value = Wrap360(a + offset * DirectionStep);
        // Without a matching set of cached positions the labels are spread evenly around the
        // middle one.
        const float base = templateBase ? m_directionLabelTickBaseX[i] : m_tickSpacing * offset;
        Tick& t = m_directionLabelTickList[i];
        if (t.rect) t.rect->anchoredPosition.x = base - shift;
        if (t.text) t.text->text = FormatHeadingLabel(value);
        if (i < int(m_directionLineTickList.size()) && m_directionLineTickList[i].rect) {
            const float lineBase = lineTemplateBase ? m_directionLineTickBaseX[i] : m_tickSpacing * offset;
            m_directionLineTickList[i].rect->anchoredPosition.x = lineBase - shift;
        }
    }
}

std::string DlgSimulation::FormatZoomRatio(float r) {
    const float nearest = std::nearbyint(r);  // ties to even
    char buf[32];
    if (std::fabs(r - nearest) <= 0.05f)
        std::snprintf(buf, sizeof buf, "%.0fX", nearest);
    else
        std::snprintf(buf, sizeof buf, "%.1fX", r);
    return buf;
}

void DlgSimulation::UpdateZoomScaleUI() {
    // A layout without zoom ticks still gets its magnification text.
    if (!m_TicksText || m_zoomTickImageList.empty()) {
        if (m_ScaleText_Text) {
            const float f = Mathf::Clamp(GetCameraFov(), InputManager::viewMin, InputManager::viewMax);
            m_ScaleText_Text->text = FormatZoomRatio(TelescopeMagnificationScale * std::max(ZoomBaseFov / f, 0.01f));
        }
        return;
    }
    const float f = Mathf::Clamp(GetCameraFov(), InputManager::viewMin, InputManager::viewMax);
    const float zoom = std::max(ZoomBaseFov / f, 0.01f);
    if (m_ScaleText_Text) m_ScaleText_Text->text = FormatZoomRatio(TelescopeMagnificationScale * zoom);
    // The position on the tape, in ticks from a field of 60. A field of 30 is zoom 2, one
    // doubling, so level 3.
    const float level = std::log2(zoom) / ZoomTickStepLevel;
    // Rounding down, not towards zero, keeps the fraction level - b between 0 and 1 for fields
    // wider than 60 too: a field of 90 gives level -1.75, b = -2 and a fraction of about 0.25.
    const float b = std::floor(level);
    const int n = int(m_zoomTickImageList.size());
    const bool templateBase = int(m_zoomTickBaseY.size()) == n;
    const float halfHeight = m_TicksText->rect().height * 0.5f;
    for (int i = 0; i < n; ++i) {
        Image* img = m_zoomTickImageList[i];
        RectTransform* r = RectOf(img);
        if (!r) continue;
        const float base = templateBase ? m_zoomTickBaseY[i] : m_zoomTickSpacing * float(n / 2 - i);
        // The ticks sink by the fraction of a spacing and spring back when the level reaches the
        // next whole number.
        const float y = base - (level - b) * m_zoomTickSpacing;
        r->anchoredPosition.y = y;
        // Counting b in hides that spring: as b grows by one, each length passes to the next tick
        // below, exactly where the old one had sunk to. The extra + 2 keeps the result at 0 or 1
        // for negative b, where -3 % 2 is -1.
        const long long parity = ((static_cast<long long>(b) + i) % 2 + 2) % 2;
        r->sizeDelta = Vector2(parity == 0 ? ZoomMajorTickWidth : ZoomMinorTickWidth, m_zoomTickBaseHeight[i]);
        // A root with hardly any height counts as all centre, which avoids dividing by zero.
        const float t = halfHeight <= 1 ? 0 : Mathf::Clamp01(std::fabs(y) / halfHeight);
        // The fade is quadratic, so ticks near the middle stay bright: halfway out the alpha is
        // still 0.76, at the edge 0.28.
        img->color = Color(0.82f, 0.82f, 0.82f, Mathf::Lerp(0.92f, 0.28f, t * t));
    }
}

// A press inside the tape starts a drag, which then goes on outside it until release. The first
// touch is read, or the mouse when nothing touches the screen.
void DlgSimulation::HandleZoomDragInput() {
    if (m_observeTransitionRunning) {
        // The drag is ended, not paused: after the transition it takes a new press to go on.
        m_zoomDragActive = false;
        return;
    }
    if (!m_TicksText || !InputManager::Exists()) return;
    Vector2 p;
    bool down = false, held = false;
    if (Input::touchCount() > 0) {
        const Touch t = Input::GetTouch(0);
        p = t.position;
        down = t.phase == TouchPhase::Began;
        held = t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled;
    } else {
        const Vector3 m = Input::mousePosition();
        p = Vector2(m.x, m.y);
        down = Input::GetMouseButtonDown(0);
        held = Input::GetMouseButton(0);
    }
    if (!m_zoomDragActive) {
        if (!down) return;
        // The screen position is used as a world point, so this test relies on the canvas lying in
        // screen pixels.
        const Vector3 local = m_TicksText->InverseTransformPoint(Vector3(p.x, p.y, 0));
        const Rect r = m_TicksText->rect();
        if (local.x < r.xMin() || local.x > r.xMax() || local.y < r.yMin() || local.y > r.yMax()) return;
        m_zoomDragActive = true;
        m_zoomDragStartY = p.y;
        // Start position and start field are taken together, so the first move continues from the
        // present view without a jump.
        m_zoomDragStartFov = GetClampedCameraFov();
        return;
    }
    if (!held) {
        m_zoomDragActive = false;
        return;
    }
    // Measured from the press and not from the last frame, so rounding does not add up over a long
    // drag.
    const float dy = p.y - m_zoomDragStartY;
    if (std::fabs(dy) >= 0.01f) ApplyZoomDrag(dy, m_zoomDragStartFov);
}

// With a spacing of 30, moving up by 90 is three ticks, one doubling: a field of 30 becomes 60.
// Moving down by 90 halves it. The result is held within the view limits.
void DlgSimulation::ApplyZoomDrag(float deltaY, float startFov) {
    if (!InputManager::Exists()) return;
    const float start = Mathf::Clamp(startFov, InputManager::viewMin, InputManager::viewMax);
    // One tick spacing is a third of a doubling: up widens the view, so the tape follows the finger.
    const float fov = start * std::exp2(deltaY / std::max(m_zoomTickSpacing, 1.0f) * ZoomTickStepLevel);
    InputManager::singleton().SetView(Mathf::Clamp(fov, InputManager::viewMin, InputManager::viewMax));
    SyncFovLockWithCurrentView();
}

// A session or a transition hides the guide even when a target is set. The compass dialog must
// exist before its state is asked.
bool DlgSimulation::ShouldShowObserveGuide() const {
    return Global::IsNewSolarSystemActive() && IsVisible() && m_hasSearchGuideTarget && !m_isObserving &&
           !m_observeTransitionRunning && DlgCompass::Exists() && DlgCompass::singleton().GetCompassState();
}

void DlgSimulation::UpdateObserveGuideIndicator() {
    if (!m_ObserveSearchGuide) return;
    const bool show = ShouldShowObserveGuide();
    SetActive(m_ObserveSearchGuide, show);
    if (!show) return;
    Camera* cam = Global::GetCamera();
    Transform* root = Global::GetCameraRoot();
    if (!cam || !root) return;

    const Vector3 F = root->forward();
    const Vector3 T = CurrentObserveTarget();  // where the sky has carried it
    const float a = Vector3::Angle(F, T);
    const float w = float(cam->pixelWidth()), h = float(cam->pixelHeight());
    const Ray c = cam->ScreenPointToRay(Vector3(0.5f * w, 0.5f * h, 0));
    const Ray q = cam->ScreenPointToRay(Vector3(0.25f * w, 0.5f * h, 0));
    const float nearAngle = Vector3::Angle(c.direction, q.direction);

    const Vector3 fn = F.normalized(), tn = T.normalized();
    const Vector3 v = tn - fn * Vector3::Dot(tn, fn);
    float roll = 0;
    if (v.sqrMagnitude() > 0.0001f) {
        const Vector3 vn = v.normalized();
        const float r = Vector3::Angle(root->up(), vn);
        roll = Vector3::Dot(vn, root->right()) > 0 ? -r : r;
        Vector3 th(tn.x, 0, tn.z), fh(fn.x, 0, fn.z);
        if (th.sqrMagnitude() > 0.0001f && fh.sqrMagnitude() > 0.0001f && Vector3::Angle(th, fh) > 90)
            roll = roll > 0 ? 90.0f : -90.0f;
    }
    const Quaternion turn = Quaternion::Euler(0, 0, roll);
    if (m_ArrowRoot) m_ArrowRoot->localRotation = turn;
    if (m_AngleText_Text) {
        if (RectTransform* r = RectOf(m_AngleText_Text)) {
            const Vector3 at = turn * Vector3::up * ObserveGuideTextDistance;
            r->anchoredPosition = Vector2(at.x, at.y);
        }
        m_AngleText_Text->text = std::to_string(Mathf::RoundToInt(a)) + "°";
        Color col = m_AngleText_Text->color;
        col.r = col.g = col.b = 1;
        col.a = Mathf::MoveTowards(col.a, a > nearAngle ? 0.5f : 0.0f, Time::deltaTime);
        m_AngleText_Text->color = col;
    }
    if (m_Arrow) SetActive(m_Arrow, a > nearAngle);
}

}  // namespace skymap
