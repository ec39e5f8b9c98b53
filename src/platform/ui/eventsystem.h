// The interface event system: finds the topmost raycast target under each pointer and sends it
// pointer, drag, scroll, selection and navigation events. Components receive an event by
// implementing its handler interface; an event goes to the nearest object, from the target up
// through its ancestors, with an active, enabled component that handles it.
//
// Contents: event data · handler interfaces · ExecuteEvents · EventSystem
#pragma once

#include <memory>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/scene.h"

namespace skymap {

class EventSystem;
class Graphic;

// ---- event data ----
struct BaseEventData {
    EventSystem* eventSystem = nullptr;
    bool used = false;
    void Use() { used = true; }
    SceneObject* selectedObject() const;
};

enum class InputButton { Left = 0, Right = 1, Middle = 2 };

struct RaycastResult {
    SceneObject* gameObject = nullptr;
    Graphic* graphic = nullptr;
    Vector2 screenPosition;
    int depth = 0;  // draw position: larger is drawn later, on top
    bool isValid() const { return gameObject != nullptr; }
};

// Valid for the duration of one dispatch; the event system keeps one per pointer between frames.
struct PointerEventData : BaseEventData {
    int pointerId = -1;  // finger id for touches; -1, -2, -3 for the mouse buttons
    InputButton button = InputButton::Left;
    Vector2 position;       // screen pixels
    Vector2 delta;          // since the previous frame
    Vector2 pressPosition;  // where the press began
    Vector2 scrollDelta;    // wheel notches (y)
    bool dragging = false;
    bool eligibleForClick = false;
    bool useDragThreshold = true;
    int clickCount = 0;
    float clickTime = 0;

    SceneObject* pointerEnter = nullptr;     // the object the pointer is over (the enter target)
    SceneObject* pointerPress = nullptr;     // the object that took the press (a down handler, else the click handler)
    SceneObject* rawPointerPress = nullptr;  // the object hit by the press, handler or not
    SceneObject* pointerClick = nullptr;     // the click handler under the press
    SceneObject* pointerDrag = nullptr;      // the object that takes the drag events
    SceneObject* lastPress = nullptr;
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    std::vector<SceneObject*> hovered;  // pointerEnter and its ancestors that received an enter

    bool IsPointerMoving() const { return delta.sqrMagnitude() > 0; }
    bool IsScrolling() const { return scrollDelta.sqrMagnitude() > 0; }
};

enum class MoveDirection { Left, Up, Right, Down, None };

struct AxisEventData : BaseEventData {
    Vector2 moveVector;
    MoveDirection moveDir = MoveDirection::None;
};

// ---- handler interfaces ----
struct IEventSystemHandler {
    virtual ~IEventSystemHandler() = default;
};
struct IPointerEnterHandler : virtual IEventSystemHandler { virtual void OnPointerEnter(PointerEventData& e) = 0; };
struct IPointerExitHandler : virtual IEventSystemHandler { virtual void OnPointerExit(PointerEventData& e) = 0; };
struct IPointerDownHandler : virtual IEventSystemHandler { virtual void OnPointerDown(PointerEventData& e) = 0; };
struct IPointerUpHandler : virtual IEventSystemHandler { virtual void OnPointerUp(PointerEventData& e) = 0; };
struct IPointerClickHandler : virtual IEventSystemHandler { virtual void OnPointerClick(PointerEventData& e) = 0; };
struct IInitializePotentialDragHandler : virtual IEventSystemHandler {
    virtual void OnInitializePotentialDrag(PointerEventData& e) = 0;
};
struct IBeginDragHandler : virtual IEventSystemHandler { virtual void OnBeginDrag(PointerEventData& e) = 0; };
struct IDragHandler : virtual IEventSystemHandler { virtual void OnDrag(PointerEventData& e) = 0; };
struct IEndDragHandler : virtual IEventSystemHandler { virtual void OnEndDrag(PointerEventData& e) = 0; };
struct IDropHandler : virtual IEventSystemHandler { virtual void OnDrop(PointerEventData& e) = 0; };
struct IScrollHandler : virtual IEventSystemHandler { virtual void OnScroll(PointerEventData& e) = 0; };
struct ISelectHandler : virtual IEventSystemHandler { virtual void OnSelect(BaseEventData& e) = 0; };
struct IDeselectHandler : virtual IEventSystemHandler { virtual void OnDeselect(BaseEventData& e) = 0; };
struct IUpdateSelectedHandler : virtual IEventSystemHandler { virtual void OnUpdateSelected(BaseEventData& e) = 0; };
struct ISubmitHandler : virtual IEventSystemHandler { virtual void OnSubmit(BaseEventData& e) = 0; };
struct ICancelHandler : virtual IEventSystemHandler { virtual void OnCancel(BaseEventData& e) = 0; };
struct IMoveHandler : virtual IEventSystemHandler { virtual void OnMove(AxisEventData& e) = 0; };

enum class EventType {
    PointerEnter, PointerExit, PointerDown, PointerUp, PointerClick, InitializePotentialDrag,
    BeginDrag, Drag, EndDrag, Drop, Scroll, Select, Deselect, UpdateSelected, Submit, Cancel, Move
};

// ---- sending ----
// The data must be a PointerEventData for the pointer events and an AxisEventData for Move.
struct ExecuteEvents {
    // Sends to every active, enabled handler on `target` itself; true when one took it.
    static bool Execute(SceneObject* target, EventType type, BaseEventData& data);
    // Sends to the nearest handling object from `root` upwards; that object, or null.
    static SceneObject* ExecuteHierarchy(SceneObject* root, EventType type, BaseEventData& data);
    // The nearest object from `root` upwards that would handle `type`, or null.
    static SceneObject* GetEventHandler(SceneObject* root, EventType type);
    static bool CanHandle(SceneObject* target, EventType type);
};

// ---- the event system ----
// Reads Input once per frame (Process, also run by Update) and drives every canvas that exists.
// Touches come first: when any touch is down the mouse is not read; a touch enters the object it
// begins over and exits everything when it ends, exactly as a mouse pointer would.
class EventSystem : public Behaviour {
public:
    EventSystem();
    EventSystem(const EventSystem& o);  // settings only; pointers and selection start empty
    ~EventSystem() override;
    SKYMAP_CLONEABLE(EventSystem)

    static EventSystem* current();  // the most recently enabled one, or null

    int pixelDragThreshold = 10;  // screen pixels before a press becomes a drag
    bool sendNavigationEvents = true;

    void Update() override { Process(); }
    void Process();

    // Raycast targets under a screen point, topmost first.
    void RaycastAll(Vector2 screenPosition, std::vector<RaycastResult>& results) const;
    RaycastResult RaycastTopmost(Vector2 screenPosition) const;

    SceneObject* currentSelectedGameObject() const;
    void SetSelectedGameObject(SceneObject* selected);
    // The pointer (a finger id, or -1 for the mouse) is over an interface element.
    bool IsPointerOverGameObject(int pointerId = -1) const;
    bool alreadySelecting() const { return selecting_; }

    // Forgets every pointer's state without sending events (tests, screen changes).
    void ResetPointers();

    void OnEnable() override;
    void OnDisable() override;

private:
    struct PointerState;
    PointerState& GetPointer(int id);
    PointerState* FindPointer(int id) const;
    void RemovePointer(int id);
    void ProcessTouches();
    void ProcessMouse();
    void ProcessTouchPress(PointerEventData& e, bool pressed, bool released);
    void ProcessMousePress(PointerEventData& e, bool pressed, bool released);
    void Press(PointerEventData& e, SceneObject* over);
    void Release(PointerEventData& e, SceneObject* over);
    void ProcessMove(PointerEventData& e);
    void ProcessDrag(PointerEventData& e);
    void HandleEnterExit(PointerEventData& e, SceneObject* newEnter);
    void DeselectIfSelectionChanged(SceneObject* over, BaseEventData& e);
    bool SendUpdateSelected();
    void ProcessNavigation();
    void ClearAll();

    std::vector<std::unique_ptr<PointerState>> pointers_;
    // Pointers dropped while events were being sent live until the frame's processing ends.
    std::vector<std::unique_ptr<PointerState>> retired_;
    int processing_ = 0;
    PointerState* inFlight_ = nullptr;  // the pointer whose events are being sent
    mutable std::vector<RaycastResult> hits_;  // reused raycast buffer
    Handle<SceneObject> selected_;
    bool selecting_ = false;
};

}  // namespace skymap
