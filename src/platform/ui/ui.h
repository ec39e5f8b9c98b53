// Interface widgets on a canvas. The widgets hold state and answer events; the render area draws
// them (images, raw images, texts, clipped by masks) and may fill Text::preferredSizeHook.
// Scrolling widgets and the recycled list are in ui_scroll.h.
//
// Contents: UIEvent · Canvas · Graphic, Image, RawImage, Text · Mask · Selectable, Button, Toggle,
//           InputField, Scrollbar
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/eventsystem.h"
#include "platform/core/math.h"
#include "platform/core/scene.h"

namespace skymap {

class Texture2D;

// A list of listeners called in the order they were added. Listeners added at run time stay with
// their object: a copy (Instantiate) starts with none, as the engine's run-time listeners do.
template <class... Args>
class UIEvent {
public:
    using Listener = std::function<void(Args...)>;
    UIEvent() = default;
    UIEvent(const UIEvent&) {}
    UIEvent& operator=(const UIEvent&) { return *this; }

    void AddListener(Listener f) { listeners_.push_back(std::move(f)); }
    void RemoveAllListeners() { listeners_.clear(); }
    int listenerCount() const { return static_cast<int>(listeners_.size()); }
    // Listeners may add or remove listeners while it runs; the change applies to the next call.
    void Invoke(Args... args) const {
        if (listeners_.empty()) return;
        auto copy = listeners_;
        for (auto& f : copy) f(args...);
    }

private:
    std::vector<Listener> listeners_;
};

// ---- Canvas ----
enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera };

// The root of an interface tree. A root canvas fills the screen: its rect is the screen size
// divided by the scale (screen height / 1080), and its transform maps canvas units to screen
// pixels, so world positions under it are screen pixels (origin bottom left). A nested canvas
// lays out like any element; with overrideSorting it is hit and drawn in its own sorting order.
class Canvas : public Component {
public:
    static constexpr float kReferenceWidth = 1920.f;
    static constexpr float kReferenceHeight = 1080.f;

    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;        // higher is drawn later, on top
    bool overrideSorting = false;  // nested canvases only
    float planeDistance = 100.f;   // camera canvases: distance of the plane in front of the camera

    Canvas() : Component(ComponentKind::Canvas) {}
    Canvas(const Canvas& o);
    ~Canvas() override;
    SKYMAP_CLONEABLE(Canvas)

    bool isRootCanvas() const;
    // Screen height / 1080 (a root canvas); 1 for a zero-height screen.
    float scaleFactor() const;
    // Sizes a root canvas for the screen (Screen::width × Screen::height unless given). Cheap when
    // nothing changed; the event system and the renderer call it before they read rects.
    void ApplyScreen();
    void ApplyScreen(int screenWidth, int screenHeight);
    Vector2 ScreenToCanvas(Vector2 screen) const;  // canvas units, origin at the canvas's bottom left

    // Enabled canvases in the scene, in the order they were enabled.
    static const std::vector<Canvas*>& all();
    // Applies the screen to every root canvas.
    static void ForceUpdateCanvases();

    void OnEnable() override;
    void OnDisable() override;
    int enableOrder() const { return enableOrder_; }

private:
    int enableOrder_ = 0;
    int appliedWidth_ = -1, appliedHeight_ = -1;
};

// ---- graphics ----
class Graphic : public Component {
public:
    Graphic() : Component(ComponentKind::Graphic) {}

    Color color{1, 1, 1, 1};
    bool raycastTarget = true;

    RectTransform* rectTransform() const;
    Canvas* canvas() const;  // nearest canvas above (itself included), or null
    // True when the screen point lies inside the rect (the default test of raycast targets).
    virtual bool Raycast(Vector2 screenPosition) const;

protected:
    explicit Graphic(ComponentKind kind) : Component(kind) {}
};

enum class ImageType { Simple, Sliced, Tiled, Filled };
enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

class Image : public Graphic {
public:
    Image() : Graphic(ComponentKind::Image) {}

    std::string sprite;                   // resource name of the picture ("SerchIcon/m42"); empty: none
    std::shared_ptr<Texture2D> texture;   // filled by whoever loads the picture
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    float fillAmount = 1.f;               // 0..1, for Filled images
    int fillOrigin = 0;
    bool fillClockwise = true;
    bool preserveAspect = false;

    SKYMAP_CLONEABLE(Image)
    void SetSprite(std::string name, std::shared_ptr<Texture2D> tex);
    // The picture's pixel size (zero without a texture).
    Vector2 nativeSize() const;
    // Gives the element the picture's pixel size.
    void SetNativeSize();
};

class RawImage : public Graphic {
public:
    RawImage() : Graphic(ComponentKind::RawImage) {}

    std::string textureName;
    std::shared_ptr<Texture2D> texture;
    Rect uvRect{0, 0, 1, 1};
    SKYMAP_CLONEABLE(RawImage)
};

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };
enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };
enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };

// "UpperLeft" … "LowerRight"; MiddleCenter when unknown (ok false).
TextAnchor TextAnchorFromName(std::string_view name, bool* ok = nullptr);

class Text : public Graphic {
public:
    std::string text;  // UTF-8; with richText, <color=#rrggbb[aa]>…</color>, <b>, <i>, <size=n> tags
    std::string font;  // font name; empty: the module's default font
    int fontSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;
    FontStyle fontStyle = FontStyle::Normal;
    bool richText = true;
    float lineSpacing = 1.f;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;

    Text() : Graphic(ComponentKind::Text) { color = Color(0.196f, 0.196f, 0.196f, 1.f); }
    SKYMAP_CLONEABLE(Text)

    // Size the text needs on one line per paragraph, in canvas units: measured by the render area
    // through preferredSizeHook when it is set, else estimated (half the font size per narrow
    // character, the full size per wide one).
    float preferredWidth() const;
    float preferredHeight() const;
    static inline std::function<Vector2(const Text&)> preferredSizeHook;
    // The text without rich-text tags.
    std::string PlainText() const;
};

// A soft dark halo drawn behind the Text of the same object (the glyphs repeated around it in
// effectColor, times the text's own alpha), so light text reads over a bright or busy picture.
class Shadow : public Component {
public:
    Shadow() : Component(ComponentKind::Shadow) {}

    Color effectColor{0, 0, 0, 0.6f};
    float effectDistance = 2.f;  // canvas units
    SKYMAP_CLONEABLE(Shadow)
};

// Clips its children to its own rect, for drawing and for hits.
class Mask : public Component {
public:
    Mask() : Component(ComponentKind::Mask) {}

    bool showMaskGraphic = true;
    SKYMAP_CLONEABLE(Mask)
    bool Contains(Vector2 screenPosition) const;
};

// ---- selectables ----
// A control that can be pressed and selected. Not interactable: it takes no clicks, no drags and
// no selection, but still blocks the hits under it.
class Selectable : public Component, public IPointerDownHandler, public IPointerUpHandler,
                   public IPointerEnterHandler, public IPointerExitHandler,
                   public ISelectHandler, public IDeselectHandler {
public:
    bool interactable = true;
    Graphic* targetGraphic = nullptr;

    Selectable() = default;
    Selectable(const Selectable& o);
    void OnInstantiated(const CloneMap& map) override;

    bool IsInteractable() const;
    bool isPointerInside() const { return pointerInside_; }
    bool isPointerDown() const { return pointerDown_; }
    bool hasSelection() const { return selected_; }
    void Select();

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnPointerEnter(PointerEventData& e) override;
    void OnPointerExit(PointerEventData& e) override;
    void OnSelect(BaseEventData& e) override;
    void OnDeselect(BaseEventData& e) override;
    void OnDisable() override;

private:
    bool pointerInside_ = false, pointerDown_ = false, selected_ = false;
};

class Button : public Selectable, public IPointerClickHandler, public ISubmitHandler {
public:
    UIEvent<> onClick;
    SKYMAP_CLONEABLE(Button)
    void OnPointerClick(PointerEventData& e) override;
    void OnSubmit(BaseEventData& e) override;
};

// A switch; `graphic` (the check mark) is shown while it is on.
class Toggle : public Selectable, public IPointerClickHandler, public ISubmitHandler {
public:
    Graphic* graphic = nullptr;
    UIEvent<bool> onValueChanged;

    SKYMAP_CLONEABLE(Toggle)
    void OnInstantiated(const CloneMap& map) override;
    bool isOn() const { return isOn_; }
    void SetIsOn(bool value);  // notifies when it changes
    void SetIsOnWithoutNotify(bool value);
    void OnPointerClick(PointerEventData& e) override;
    void OnSubmit(BaseEventData& e) override;

private:
    void ShowGraphic();
    bool isOn_ = true;
};

// A one-line text entry. Selecting it focuses it; while focused it takes the typed text (Input's
// inputString), Backspace deletes, Return ends the edit. Ending the edit (Return, or losing the
// selection) sends onEndEdit.
class InputField : public Selectable, public IPointerClickHandler, public IUpdateSelectedHandler,
                   public ISubmitHandler {
public:
    Text* textComponent = nullptr;     // shows the text
    Graphic* placeholder = nullptr;    // shown while the text is empty
    int characterLimit = 0;            // in characters (code points); 0 = none
    bool readOnly = false;
    UIEvent<const std::string&> onValueChanged;
    UIEvent<const std::string&> onEndEdit;

    SKYMAP_CLONEABLE(InputField)
    void OnInstantiated(const CloneMap& map) override;

    const std::string& text() const { return text_; }
    // Cut to characterLimit; onValueChanged when it changes.
    void SetText(std::string value);
    void SetTextWithoutNotify(std::string value);
    bool isFocused() const { return focused_; }
    void ActivateInputField();
    void DeactivateInputField();

    void OnPointerClick(PointerEventData& e) override;
    void OnUpdateSelected(BaseEventData& e) override;
    void OnSubmit(BaseEventData& e) override;
    void OnSelect(BaseEventData& e) override;
    void OnDeselect(BaseEventData& e) override;

private:
    void Apply(std::string value, bool notify);
    void UpdateLabel();
    std::string text_;
    bool focused_ = false;
};

enum class ScrollbarDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

// A handle inside a sliding area: `size` is the handle's share of the area and `value` its place
// (0..1 along `direction`). The handle's anchors follow both; dragging the handle moves the value.
class Scrollbar : public Selectable, public IBeginDragHandler, public IDragHandler,
                  public IInitializePotentialDragHandler {
public:
    RectTransform* handleRect = nullptr;
    ScrollbarDirection direction = ScrollbarDirection::LeftToRight;
    int numberOfSteps = 0;  // 0 or 1: continuous
    UIEvent<float> onValueChanged;

    SKYMAP_CLONEABLE(Scrollbar)
    void OnInstantiated(const CloneMap& map) override;

    float value() const { return value_; }
    float size() const { return size_; }
    void SetValue(float v);            // clamped to 0..1 and stepped; notifies when it changes
    void SetValueWithoutNotify(float v);
    void SetSize(float s);             // clamped to 0..1
    void UpdateVisuals();

    void OnInitializePotentialDrag(PointerEventData& e) override;
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;

private:
    bool Vertical() const;
    bool Reversed() const;
    void Set(float v, bool notify);
    void UpdateDrag(Vector2 screenPosition);
    float value_ = 0, size_ = 0.2f;
    Vector2 offset_;  // press point relative to the handle centre, in the area's units
};

}  // namespace skymap
