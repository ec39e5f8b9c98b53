/*
 * Implements the interface components: canvases fitted to the screen, hit tests, text measuring,
 * and widgets that turn pointer, selection and submit events into value changes. Enabled canvases
 * enter a shared registry, which ForceUpdateCanvases walks to refit them. The widgets build on
 * Selectable, whose IsInteractable decides whether clicks, submits and drags count. Toggles, input
 * fields and scrollbars store the new value and refresh their visuals before calling listeners,
 * and their WithoutNotify setters leave the listeners out. Links to other objects are remapped in
 * OnInstantiated after a clone.
 */
#include "platform/ui/ui.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/ui/input.h"
#include "platform/render/render.h"

namespace skymap {

// ---- Canvas ----
namespace {
struct CanvasRegistry {
    std::vector<Canvas*> list;
    int nextOrder = 0;
};
// Never destroyed: canvases held by other statics (the resource cache's templates, a module the
// app never destroyed) still unregister themselves while the process exits.
CanvasRegistry& Canvases() {
    static CanvasRegistry* r = new CanvasRegistry;
    return *r;
}

// Number of UTF-8 code points; `limit` > 0 gives the byte length of the first `limit` of them.
size_t Utf8Prefix(const std::string& s, size_t limit) {
    // Counts lead bytes and stops at the one that would exceed the limit, so a character is never
    // split. With limit 2, "aéb" gives 3: one byte for "a" and two for "é".
    size_t count = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (count == limit) return i;
            ++count;
        }
    }
    return s.size();
}
size_t Utf8Length(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
}  // namespace

// Copies the settings only. Registration, enable order and applied size belong to one instance,
// and a clone gets its own in OnEnable.
Canvas::Canvas(const Canvas& o)
    : Component(o), renderMode(o.renderMode), sortingOrder(o.sortingOrder), overrideSorting(o.overrideSorting),
      planeDistance(o.planeDistance) {}

// A canvas that was never enabled is not in the list, and erasing it then does nothing.
Canvas::~Canvas() { std::erase(Canvases().list, this); }

// Looks at ancestors only, starting from the parent. A canvas without an object counts as a root.
bool Canvas::isRootCanvas() const {
    const SceneObject* go = gameObject();
    if (!go) return true;
    for (const SceneObject* p = go->parent(); p; p = p->parent())
        if (p->GetComponent<Canvas>()) return false;
    return true;
}

// A nested canvas takes the factor of the root canvas above it. The object needs no null check
// here, because isRootCanvas is true without one.
float Canvas::scaleFactor() const {
    if (!isRootCanvas()) {
        const SceneObject* go = gameObject();
        for (const SceneObject* p = go->parent(); p; p = p->parent())
            if (auto* c = p->GetComponent<Canvas>(); c && c->isRootCanvas()) return c->scaleFactor();
        return 1.f;
    }
    // The height last passed to ApplyScreen wins over the live screen, so the factor agrees with
    // the rect that was laid out. A zero height falls back to 1, as in ApplyScreen.
    const int h = appliedHeight_ > 0 ? appliedHeight_ : Screen::height;
    return h > 0 ? static_cast<float>(h) / kReferenceHeight : 1.f;
}

void Canvas::ApplyScreen() { ApplyScreen(Screen::width, Screen::height); }

// Fits a root canvas to w by h pixels; nested canvases and objects without a rect are left alone.
// The height in canvas units is always kReferenceHeight and only the width follows the aspect
// ratio: at twice the reference height s is 2, and a 3000 pixel width becomes 1500 units.
void Canvas::ApplyScreen(int w, int h) {
    if (!isRootCanvas() || !gameObject()) return;
    RectTransform* rt = gameObject()->rectTransform();
    if (!rt) return;
    appliedWidth_ = w;
    appliedHeight_ = h;
    const float s = h > 0 ? static_cast<float>(h) / kReferenceHeight : 1.f;
    // The canvas rect in canvas units, centred on the screen, scaled to pixels.
    rt->anchorMin = rt->anchorMax = Vector2(0.5f, 0.5f);
    rt->pivot = Vector2(0.5f, 0.5f);
    rt->sizeDelta = Vector2(static_cast<float>(w) / s, static_cast<float>(h) / s);
    rt->anchoredPosition = Vector2(static_cast<float>(w) * 0.5f, static_cast<float>(h) * 0.5f);
    rt->localScale = Vector3(s, s, 1);
    rt->localRotation = Quaternion::identity;
}

// Only divides, with no shift of origin: at a factor of 2, pixel (300, 100) becomes (150, 50).
Vector2 Canvas::ScreenToCanvas(Vector2 screen) const { return screen / scaleFactor(); }

const std::vector<Canvas*>& Canvas::all() { return Canvases().list; }

void Canvas::ForceUpdateCanvases() {
    for (Canvas* c : Canvases().list) c->ApplyScreen();
}

void Canvas::OnEnable() {
    auto& r = Canvases();
    if (std::find(r.list.begin(), r.list.end(), this) == r.list.end()) r.list.push_back(this);
    // Taken from a counter that only grows, so a canvas enabled again gets a higher number than
    // those enabled before it.
    enableOrder_ = r.nextOrder++;
    ApplyScreen();
}

void Canvas::OnDisable() { std::erase(Canvases().list, this); }

// ---- graphics ----
RectTransform* Graphic::rectTransform() const { return gameObject() ? gameObject()->rectTransform() : nullptr; }

Canvas* Graphic::canvas() const { return gameObject() ? gameObject()->GetComponentInParent<Canvas>() : nullptr; }

// Tests the rect in local space, so the element's own scale and rotation are accounted for.
// Without a rect nothing is hit.
bool Graphic::Raycast(Vector2 p) const {
    const RectTransform* rt = rectTransform();
    if (!rt) return false;
    const Vector3 local = rt->InverseTransformPoint(Vector3(p.x, p.y, 0));
    const Rect r = rt->rect();
    // Closed on every edge, so a point on a shared border hits the later element.
    return local.x >= r.xMin() && local.x <= r.xMax() && local.y >= r.yMin() && local.y <= r.yMax();
}

void Image::SetSprite(std::string name, std::shared_ptr<Texture2D> tex) {
    sprite = std::move(name);
    texture = std::move(tex);
}

Vector2 Image::nativeSize() const {
    return texture ? Vector2(static_cast<float>(texture->width()), static_cast<float>(texture->height())) : Vector2::zero;
}

void Image::SetNativeSize() {
    RectTransform* rt = rectTransform();
    if (!rt || !texture) return;
    // Collapses the anchors to one point first, so that sizeDelta is the size itself and not a
    // difference from the parent's size.
    rt->anchorMax = rt->anchorMin;
    rt->sizeDelta = nativeSize();
}

// The index in kNames is cast to TextAnchor, so the table has to keep the enum's order. Matching
// is case-sensitive, and an unknown name gives MiddleCenter with `ok` false.
TextAnchor TextAnchorFromName(std::string_view name, bool* ok) {
    static constexpr const char* kNames[] = {"UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter",
                                             "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight"};
    for (int i = 0; i < 9; ++i)
        if (name == kNames[i]) {
            if (ok) *ok = true;
            return static_cast<TextAnchor>(i);
        }
    if (ok) *ok = false;
    return TextAnchor::MiddleCenter;
}

// Drops the listed tags, opening or closing, without checking that they pair up:
// "<color=red>Hi</color>" gives "Hi". Unknown tags such as "<foo>" and a "<" with no ">" after it
// stay as text.
std::string Text::PlainText() const {
    if (!richText) return text;
    static constexpr std::string_view kTags[] = {"color", "b", "i", "size", "material", "quad"};
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '<') {
            const size_t close = text.find('>', i);
            if (close != std::string::npos) {
                std::string_view tag(text.data() + i + 1, close - i - 1);
                if (!tag.empty() && tag[0] == '/') tag.remove_prefix(1);
                // The name ends at "=" or a space, so "size=20" is looked up as "size"; with
                // neither, the whole tag is the name.
                const size_t end = tag.find_first_of("= ");
                const std::string_view name = tag.substr(0, end);
                if (std::find(std::begin(kTags), std::end(kTags), name) != std::end(kTags)) {
                    i = close + 1;
                    continue;
                }
            }
        }
        out += text[i++];
    }
    return out;
}

// Without a hook this is an estimate: half the font size for an ASCII character, the full size for
// any other, and the widest line wins. At size 20, "ab中" gives 10 + 10 + 20 = 40. Continuation
// bytes add nothing.
float Text::preferredWidth() const {
    if (preferredSizeHook) return preferredSizeHook(*this).x;
    const std::string plain = PlainText();
    float widest = 0, line = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(plain[i]);
        if (c == '\n') {
            widest = std::max(widest, line);
            line = 0;
        } else if (c < 0x80) {
            line += 0.5f * static_cast<float>(fontSize);
        } else if ((c & 0xC0) == 0xC0) {
            line += static_cast<float>(fontSize);  // a lead byte: wide characters (CJK) take the full size
        }
    }
    return std::max(widest, line);
}

// Counts line breaks only, not wrapping, and empty text still takes one line. Two lines at size 20
// with lineSpacing 1 give 2 * 20 * 1.15 = 46.
float Text::preferredHeight() const {
    if (preferredSizeHook) return preferredSizeHook(*this).y;
    const std::string plain = PlainText();
    const int lines = 1 + static_cast<int>(std::count(plain.begin(), plain.end(), '\n'));
    return static_cast<float>(lines) * static_cast<float>(fontSize) * 1.15f * lineSpacing;
}

bool Mask::Contains(Vector2 p) const {
    const RectTransform* rt = gameObject() ? gameObject()->rectTransform() : nullptr;
    // A mask without a rect hides nothing, the opposite of Graphic::Raycast, which then hits
    // nothing.
    if (!rt) return true;
    const Vector3 local = rt->InverseTransformPoint(Vector3(p.x, p.y, 0));
    const Rect r = rt->rect();
    return local.x >= r.xMin() && local.x <= r.xMax() && local.y >= r.yMin() && local.y <= r.yMax();
}

// ---- Selectable ----
Selectable::Selectable(const Selectable& o)
    : Component(o), interactable(o.interactable), targetGraphic(o.targetGraphic) {}

// The copy constructor copied the pointer as it was, so it still names the source's graphic until
// the map replaces it. Subclasses with links of their own call this first and then remap theirs.
void Selectable::OnInstantiated(const CloneMap& map) { targetGraphic = map.Get(targetGraphic); }

bool Selectable::IsInteractable() const { return interactable && isActiveAndEnabled(); }

void Selectable::Select() {
    EventSystem* es = EventSystem::current();
    // The alreadySelecting check keeps a handler that runs during a selection change from starting
    // another one.
    if (!es || es->alreadySelecting() || !IsInteractable()) return;
    es->SetSelectedGameObject(gameObject());
}

void Selectable::OnPointerDown(PointerEventData& e) {
    if (e.button != InputButton::Left) return;
    if (IsInteractable()) Select();
    // Set even when the widget is not interactable: the flag tracks the button, not whether the
    // press had an effect.
    pointerDown_ = true;
}
void Selectable::OnPointerUp(PointerEventData& e) {
    if (e.button == InputButton::Left) pointerDown_ = false;
}
void Selectable::OnPointerEnter(PointerEventData&) { pointerInside_ = true; }
void Selectable::OnPointerExit(PointerEventData&) { pointerInside_ = false; }
void Selectable::OnSelect(BaseEventData&) { selected_ = true; }
void Selectable::OnDeselect(BaseEventData&) { selected_ = false; }
// Clears all three flags, so a widget hidden while pressed or hovered does not come back in that
// state.
void Selectable::OnDisable() { pointerInside_ = pointerDown_ = selected_ = false; }

// ---- Button ----
void Button::OnPointerClick(PointerEventData& e) {
    if (e.button != InputButton::Left || !IsInteractable()) return;
    onClick.Invoke();
}
void Button::OnSubmit(BaseEventData&) {
    if (IsInteractable()) onClick.Invoke();
}

// ---- Toggle ----
void Toggle::OnInstantiated(const CloneMap& map) {
    Selectable::OnInstantiated(map);
    graphic = map.Get(graphic);
}
// Switches the whole object of the graphic on or off, so its children go with it.
void Toggle::ShowGraphic() {
    if (graphic && graphic->gameObject()) graphic->gameObject()->SetActive(isOn_);
}
void Toggle::SetIsOnWithoutNotify(bool v) {
    isOn_ = v;
    ShowGraphic();
}
// Setting the current value does nothing at all, not even a refresh of the graphic;
// SetIsOnWithoutNotify always refreshes it. Listeners run last and see the new state.
void Toggle::SetIsOn(bool v) {
    if (v == isOn_) return;
    SetIsOnWithoutNotify(v);
    onValueChanged.Invoke(v);
}
void Toggle::OnPointerClick(PointerEventData& e) {
    if (e.button == InputButton::Left && IsInteractable()) SetIsOn(!isOn_);
}
void Toggle::OnSubmit(BaseEventData&) {
    if (IsInteractable()) SetIsOn(!isOn_);
}

// ---- InputField ----
void InputField::OnInstantiated(const CloneMap& map) {
    Selectable::OnInstantiated(map);
    textComponent = map.Get(textComponent);
    placeholder = map.Get(placeholder);
}

// Every text change passes through here: trim to the limit, store, refresh the label, then notify.
// The comparison uses the trimmed value, so typing past a full limit notifies nobody, and a
// listener that sets the same text again does not loop.
void InputField::Apply(std::string value, bool notify) {
    if (characterLimit > 0) value.resize(Utf8Prefix(value, static_cast<size_t>(characterLimit)));
    const bool changed = value != text_;
    text_ = std::move(value);
    UpdateLabel();
    if (changed && notify) onValueChanged.Invoke(text_);
}

void InputField::SetText(std::string v) { Apply(std::move(v), true); }
void InputField::SetTextWithoutNotify(std::string v) { Apply(std::move(v), false); }

void InputField::UpdateLabel() {
    if (textComponent) textComponent->text = text_;
    // The placeholder shows only while the text is empty.
    if (placeholder && placeholder->gameObject()) placeholder->gameObject()->SetActive(text_.empty());
}

void InputField::ActivateInputField() {
    if (!IsInteractable()) return;
    focused_ = true;
}

void InputField::DeactivateInputField() {
    if (!focused_) return;
    // Cleared before the call, so when Return ends the edit and a deselect follows, onEndEdit
    // fires once.
    focused_ = false;
    onEndEdit.Invoke(text_);
}

void InputField::OnPointerClick(PointerEventData& e) {
    if (e.button == InputButton::Left) ActivateInputField();
}

void InputField::OnSelect(BaseEventData& e) {
    Selectable::OnSelect(e);
    ActivateInputField();
}

void InputField::OnDeselect(BaseEventData& e) {
    // Ends the edit first, so onEndEdit listeners run before the selected flag is cleared.
    DeactivateInputField();
    Selectable::OnDeselect(e);
}

// Applies one update's typing to a copy of the text, Backspace before the new characters, and
// commits it at the end.
void InputField::OnUpdateSelected(BaseEventData& e) {
    if (!focused_ || readOnly) return;
    std::string next = text_;
    bool edited = false;
    if (Input::GetKeyDown(KeyCode::Backspace) && !next.empty()) {
        // Steps back over continuation bytes to the lead byte, so one press removes a whole
        // character: for the two bytes of "é", cut goes from 1 to 0 and both are erased.
        size_t cut = next.size() - 1;
        while (cut > 0 && (static_cast<unsigned char>(next[cut]) & 0xC0) == 0x80) --cut;
        next.erase(cut);
        edited = true;
    }
    for (char c : Input::inputString()) {
        // Backspace and Return are handled through their keys, so their characters must not enter
        // the text.
        if (c == '\n' || c == '\r' || c == '\b') continue;
        // The limit is tested at lead bytes only, so an accepted character still gets its
        // remaining bytes. With limit 1, both bytes of "é" go in and the next lead byte stops the
        // loop.
        if (characterLimit > 0 && Utf8Length(next) >= static_cast<size_t>(characterLimit) &&
            (static_cast<unsigned char>(c) & 0xC0) != 0x80)
            break;
        next += c;
        edited = true;
    }
    // A single call for all edits, so listeners are notified at most once per update.
    if (edited) SetText(std::move(next));
    // Comes after SetText, so onEndEdit receives characters typed in the same update.
    if (Input::GetKeyDown(KeyCode::Return) || Input::GetKeyDown(KeyCode::KeypadEnter)) DeactivateInputField();
    e.Use();
}

void InputField::OnSubmit(BaseEventData&) {
    if (!focused_) ActivateInputField();
}

// ---- Scrollbar ----
void Scrollbar::OnInstantiated(const CloneMap& map) {
    Selectable::OnInstantiated(map);
    handleRect = map.Get(handleRect);
}

bool Scrollbar::Vertical() const {
    return direction == ScrollbarDirection::BottomToTop || direction == ScrollbarDirection::TopToBottom;
}
bool Scrollbar::Reversed() const {
    return direction == ScrollbarDirection::RightToLeft || direction == ScrollbarDirection::TopToBottom;
}

void Scrollbar::Set(float v, bool notify) {
    v = Mathf::Clamp01(v);
    // Snaps to evenly spaced stops that include both ends. With 5 steps, 0.6 becomes round(2.4) /
    // 4 = 0.5. One step or fewer means no snapping, which also avoids dividing by zero.
    if (numberOfSteps > 1) v = std::round(v * static_cast<float>(numberOfSteps - 1)) / static_cast<float>(numberOfSteps - 1);
    const bool changed = v != value_;
    value_ = v;
    UpdateVisuals();
    if (changed && notify) onValueChanged.Invoke(value_);
}

void Scrollbar::SetValue(float v) { Set(v, true); }
void Scrollbar::SetValueWithoutNotify(float v) { Set(v, false); }

void Scrollbar::SetSize(float s) {
    size_ = Mathf::Clamp01(s);
    UpdateVisuals();
}

void Scrollbar::UpdateVisuals() {
    if (!handleRect) return;
    const int axis = Vertical() ? 1 : 0;
    const float movement = value_ * (1.f - size_);
    Vector2 mn = handleRect->anchorMin, mx = handleRect->anchorMax;
    if (Reversed()) {
        mn[axis] = 1.f - movement - size_;
        mx[axis] = 1.f - movement;
    } else {
        mn[axis] = movement;
        mx[axis] = movement + size_;
    }
    handleRect->anchorMin = mn;
    handleRect->anchorMax = mx;
}

void Scrollbar::OnInitializePotentialDrag(PointerEventData& e) { e.useDragThreshold = false; }

void Scrollbar::OnBeginDrag(PointerEventData& e) {
    if (e.button != InputButton::Left || !IsInteractable()) return;
    // Reset for each drag, since UpdateDrag subtracts it from every position. Zero puts the
    // handle's centre under the pointer.
    offset_ = Vector2::zero;
    if (handleRect) {
        // Grabbing the handle keeps the grab point under the finger; elsewhere the handle jumps.
        const Vector3 local = handleRect->InverseTransformPoint(Vector3(e.pressPosition.x, e.pressPosition.y, 0));
        const Rect r = handleRect->rect();
        if (r.Contains(Vector2(local.x, local.y))) offset_ = Vector2(local.x, local.y) - r.center();
    }
}

void Scrollbar::OnDrag(PointerEventData& e) {
    if (e.button != InputButton::Left || !IsInteractable()) return;
    UpdateDrag(e.position);
}

// Turns a pointer position into a value: the handle's near edge divided by the distance it can
// travel. In an area 100 wide starting at 0 with size 0.2, a pointer at 30 gives (30 - 10) / 80 =
// 0.25, or 0.75 when reversed. Positions beyond the ends are clamped in Set.
void Scrollbar::UpdateDrag(Vector2 p) {
    if (!handleRect || !handleRect->parent()) return;
    auto* area = dynamic_cast<RectTransform*>(handleRect->parent());
    if (!area) return;
    const Vector3 local3 = area->InverseTransformPoint(Vector3(p.x, p.y, 0));
    const Rect r = area->rect();
    const int axis = Vertical() ? 1 : 0;
    const Vector2 local = Vector2(local3.x, local3.y) - offset_;
    const float handleCorner = local[axis] - r.min()[axis] - (r.size()[axis] * size_) * 0.5f;
    const float remaining = r.size()[axis] * (1.f - size_);
    // A handle that fills the area has nowhere to travel, and the division below would be by zero.
    if (remaining <= 0) return;
    const float v = handleCorner / remaining;
    SetValue(Reversed() ? 1.f - v : v);
}

}  // namespace skymap
