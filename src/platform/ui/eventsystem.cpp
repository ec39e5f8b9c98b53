#include "platform/ui/eventsystem.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/ui/input.h"
#include "platform/core/log.h"
#include "platform/ui/ui.h"

namespace skymap {

SceneObject* BaseEventData::selectedObject() const {
    return eventSystem ? eventSystem->currentSelectedGameObject() : nullptr;
}

// ---- ExecuteEvents ----
namespace {

bool Implements(Component* c, EventType type) {
    switch (type) {
    case EventType::PointerEnter: return dynamic_cast<IPointerEnterHandler*>(c);
    case EventType::PointerExit: return dynamic_cast<IPointerExitHandler*>(c);
    case EventType::PointerDown: return dynamic_cast<IPointerDownHandler*>(c);
    case EventType::PointerUp: return dynamic_cast<IPointerUpHandler*>(c);
    case EventType::PointerClick: return dynamic_cast<IPointerClickHandler*>(c);
    case EventType::InitializePotentialDrag: return dynamic_cast<IInitializePotentialDragHandler*>(c);
    case EventType::BeginDrag: return dynamic_cast<IBeginDragHandler*>(c);
    case EventType::Drag: return dynamic_cast<IDragHandler*>(c);
    case EventType::EndDrag: return dynamic_cast<IEndDragHandler*>(c);
    case EventType::Drop: return dynamic_cast<IDropHandler*>(c);
    case EventType::Scroll: return dynamic_cast<IScrollHandler*>(c);
    case EventType::Select: return dynamic_cast<ISelectHandler*>(c);
    case EventType::Deselect: return dynamic_cast<IDeselectHandler*>(c);
    case EventType::UpdateSelected: return dynamic_cast<IUpdateSelectedHandler*>(c);
    case EventType::Submit: return dynamic_cast<ISubmitHandler*>(c);
    case EventType::Cancel: return dynamic_cast<ICancelHandler*>(c);
    case EventType::Move: return dynamic_cast<IMoveHandler*>(c);
    }
    return false;
}

void Call(Component* c, EventType type, BaseEventData& d) {
    auto& p = static_cast<PointerEventData&>(d);  // only read for the pointer events
    switch (type) {
    case EventType::PointerEnter: dynamic_cast<IPointerEnterHandler*>(c)->OnPointerEnter(p); break;
    case EventType::PointerExit: dynamic_cast<IPointerExitHandler*>(c)->OnPointerExit(p); break;
    case EventType::PointerDown: dynamic_cast<IPointerDownHandler*>(c)->OnPointerDown(p); break;
    case EventType::PointerUp: dynamic_cast<IPointerUpHandler*>(c)->OnPointerUp(p); break;
    case EventType::PointerClick: dynamic_cast<IPointerClickHandler*>(c)->OnPointerClick(p); break;
    case EventType::InitializePotentialDrag:
        dynamic_cast<IInitializePotentialDragHandler*>(c)->OnInitializePotentialDrag(p);
        break;
    case EventType::BeginDrag: dynamic_cast<IBeginDragHandler*>(c)->OnBeginDrag(p); break;
    case EventType::Drag: dynamic_cast<IDragHandler*>(c)->OnDrag(p); break;
    case EventType::EndDrag: dynamic_cast<IEndDragHandler*>(c)->OnEndDrag(p); break;
    case EventType::Drop: dynamic_cast<IDropHandler*>(c)->OnDrop(p); break;
    case EventType::Scroll: dynamic_cast<IScrollHandler*>(c)->OnScroll(p); break;
    case EventType::Select: dynamic_cast<ISelectHandler*>(c)->OnSelect(d); break;
    case EventType::Deselect: dynamic_cast<IDeselectHandler*>(c)->OnDeselect(d); break;
    case EventType::UpdateSelected: dynamic_cast<IUpdateSelectedHandler*>(c)->OnUpdateSelected(d); break;
    case EventType::Submit: dynamic_cast<ISubmitHandler*>(c)->OnSubmit(d); break;
    case EventType::Cancel: dynamic_cast<ICancelHandler*>(c)->OnCancel(d); break;
    case EventType::Move: dynamic_cast<IMoveHandler*>(c)->OnMove(static_cast<AxisEventData&>(d)); break;
    }
}

bool Eligible(const SceneObject* o) { return o && o->activeInHierarchy() && !o->destroyPending(); }

}  // namespace

bool ExecuteEvents::CanHandle(SceneObject* target, EventType type) {
    if (!Eligible(target)) return false;
    for (const auto& c : target->components())
        if (c->isActiveAndEnabled() && Implements(c.get(), type)) return true;
    return false;
}

bool ExecuteEvents::Execute(SceneObject* target, EventType type, BaseEventData& data) {
    if (!Eligible(target)) return false;
    bool handled = false;
    // By index: a handler may add components to its object meanwhile.
    const auto& comps = target->components();
    for (size_t i = 0; i < comps.size(); ++i) {
        Component* c = comps[i].get();
        if (!c->isActiveAndEnabled() || !Implements(c, type)) continue;
        Call(c, type, data);
        handled = true;
    }
    return handled;
}

SceneObject* ExecuteEvents::GetEventHandler(SceneObject* root, EventType type) {
    for (SceneObject* o = root; o; o = o->parent())
        if (CanHandle(o, type)) return o;
    return nullptr;
}

SceneObject* ExecuteEvents::ExecuteHierarchy(SceneObject* root, EventType type, BaseEventData& data) {
    SceneObject* h = GetEventHandler(root, type);
    if (h) Execute(h, type, data);
    return h;
}

// ---- EventSystem ----
namespace {
// Never destroyed, like the canvas registry: an event system held by a static still unregisters
// while the process exits.
std::vector<EventSystem*>& Systems() {
    static auto* v = new std::vector<EventSystem*>;
    return *v;
}
constexpr int kMouseLeft = -1, kMouseRight = -2, kMouseMiddle = -3;
constexpr float kDoubleClickTime = 0.3f;

struct RaycastRoot {
    SceneObject* object;
    int overlay;  // overlay canvases lie above camera canvases
    int sortingOrder;
    int enableOrder;
};
}  // namespace

// The pointer's event data lives here between frames; objects are kept as handles so one that is
// destroyed meanwhile reads as gone.
struct EventSystem::PointerState {
    int id = 0;
    PointerEventData data;
    Vector2 lastPosition;
    Handle<SceneObject> enter, press, rawPress, click, drag, lastPress;
    std::vector<Handle<SceneObject>> hovered;

    void Load(EventSystem* es) {
        data.eventSystem = es;
        data.used = false;
        data.pointerEnter = enter.get();
        data.pointerPress = press.get();
        data.rawPointerPress = rawPress.get();
        data.pointerClick = click.get();
        data.pointerDrag = drag.get();
        data.lastPress = lastPress.get();
        data.hovered.clear();
        for (auto& h : hovered)
            if (auto* o = h.get()) data.hovered.push_back(o);
    }
    void Store() {
        enter = data.pointerEnter;
        press = data.pointerPress;
        rawPress = data.rawPointerPress;
        click = data.pointerClick;
        drag = data.pointerDrag;
        lastPress = data.lastPress;
        hovered.clear();
        for (auto* o : data.hovered) hovered.emplace_back(o);
        data.pointerCurrentRaycast = {};
        data.pointerPressRaycast.gameObject = nullptr;
        data.pointerPressRaycast.graphic = nullptr;
    }
};

EventSystem::EventSystem() = default;

EventSystem::EventSystem(const EventSystem& o)
    : Behaviour(o), pixelDragThreshold(o.pixelDragThreshold), sendNavigationEvents(o.sendNavigationEvents) {}

EventSystem::~EventSystem() { std::erase(Systems(), this); }

EventSystem* EventSystem::current() {
    auto& v = Systems();
    return v.empty() ? nullptr : v.back();
}

void EventSystem::OnEnable() {
    std::erase(Systems(), this);
    Systems().push_back(this);
}

void EventSystem::OnDisable() {
    ClearAll();
    std::erase(Systems(), this);
}

SceneObject* EventSystem::currentSelectedGameObject() const { return selected_.get(); }

void EventSystem::SetSelectedGameObject(SceneObject* obj) {
    if (selecting_) {
        Log::Error("EventSystem: SetSelectedGameObject while a selection is changing");
        return;
    }
    if (obj == selected_.get()) return;
    selecting_ = true;
    BaseEventData e;
    e.eventSystem = this;
    ExecuteEvents::Execute(selected_.get(), EventType::Deselect, e);
    selected_ = obj;
    ExecuteEvents::Execute(obj, EventType::Select, e);
    selecting_ = false;
}

EventSystem::PointerState* EventSystem::FindPointer(int id) const {
    for (auto& p : pointers_)
        if (p->id == id) return p.get();
    return nullptr;
}

EventSystem::PointerState& EventSystem::GetPointer(int id) {
    if (PointerState* p = FindPointer(id)) return *p;
    pointers_.push_back(std::make_unique<PointerState>());
    pointers_.back()->id = id;
    pointers_.back()->data.pointerId = id;
    return *pointers_.back();
}

void EventSystem::RemovePointer(int id) {
    for (auto it = pointers_.begin(); it != pointers_.end(); ++it)
        if ((*it)->id == id) {
            retired_.push_back(std::move(*it));
            pointers_.erase(it);
            break;
        }
    if (!processing_) retired_.clear();
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    const PointerState* p = FindPointer(pointerId);
    return p && p->enter.get() != nullptr;
}

void EventSystem::ResetPointers() {
    for (auto& p : pointers_) retired_.push_back(std::move(p));
    pointers_.clear();
    if (!processing_) retired_.clear();
}

void EventSystem::ClearAll() {
    for (auto& p : pointers_) {
        if (p.get() != inFlight_) p->Load(this);  // the one in flight already holds this frame's state
        HandleEnterExit(p->data, nullptr);
    }
    ResetPointers();
    if (!selecting_) SetSelectedGameObject(nullptr);
}

// ---- raycast ----
void EventSystem::RaycastAll(Vector2 pos, std::vector<RaycastResult>& results) const {
    results.clear();
    static std::vector<RaycastRoot> roots;
    roots.clear();
    for (Canvas* c : Canvas::all()) {
        if (!c->isActiveAndEnabled()) continue;
        const bool root = c->isRootCanvas();
        if (!root && !c->overrideSorting) continue;
        if (root) c->ApplyScreen();
        roots.push_back({c->gameObject(), c->renderMode == RenderMode::ScreenSpaceOverlay ? 1 : 0, c->sortingOrder,
                         c->enableOrder()});
    }
    // Total orders (enable order and depth are unique), so std::sort needs no temporary buffer.
    std::sort(roots.begin(), roots.end(), [](const RaycastRoot& a, const RaycastRoot& b) {
        if (a.overlay != b.overlay) return a.overlay < b.overlay;
        if (a.sortingOrder != b.sortingOrder) return a.sortingOrder < b.sortingOrder;
        return a.enableOrder < b.enableOrder;
    });

    // Depth-first in drawing order: a later sibling and a deeper child are drawn over.
    int depth = 0;
    struct Walker {
        Vector2 pos;
        int& depth;
        std::vector<RaycastResult>& out;
        void Visit(SceneObject* o, bool isRoot) {
            if (!o->activeSelf()) return;
            // Looked up by kind, not cast: this runs over every element each frame.
            if (!isRoot)
                if (auto* c = static_cast<Canvas*>(o->ComponentOfKind(ComponentKind::Canvas));
                    c && c->overrideSorting && c->isActiveAndEnabled())
                    return;
            if (auto* m = static_cast<Mask*>(o->ComponentOfKind(ComponentKind::Mask));
                m && m->isActiveAndEnabled() && !m->Contains(pos))
                return;
            ++depth;
            for (const auto& comp : o->components()) {
                const ComponentKind k = comp->kind();
                const bool graphic = k == ComponentKind::Graphic || k == ComponentKind::Image ||
                                     k == ComponentKind::RawImage || k == ComponentKind::Text;
                auto* g = graphic ? static_cast<Graphic*>(comp.get()) : nullptr;
                if (g && g->raycastTarget && g->enabled() && g->Raycast(pos)) {
                    out.push_back({o, g, pos, depth});
                    break;
                }
            }
            // By index, read again each time: a hit test may change the children.
            for (size_t i = 0; i < o->activeChildren().size(); ++i) Visit(o->activeChildren()[i], false);
        }
    } walker{pos, depth, results};
    for (const RaycastRoot& r : roots)
        if (r.object && r.object->activeInHierarchy()) walker.Visit(r.object, true);
    std::sort(results.begin(), results.end(), [](const RaycastResult& a, const RaycastResult& b) { return a.depth > b.depth; });
}

RaycastResult EventSystem::RaycastTopmost(Vector2 pos) const {
    RaycastAll(pos, hits_);
    return hits_.empty() ? RaycastResult{} : hits_.front();
}

// ---- frame ----
void EventSystem::Process() {
    // A handler may reset or disable the event system meanwhile; the pointer being worked on
    // stays alive until the end.
    ++processing_;
    const bool used = SendUpdateSelected();
    if (Input::touchCount() > 0)
        ProcessTouches();
    else if (Input::mousePresent())
        ProcessMouse();
    if (sendNavigationEvents && !used) ProcessNavigation();
    if (--processing_ == 0) retired_.clear();
}

bool EventSystem::SendUpdateSelected() {
    SceneObject* sel = selected_.get();
    if (!sel) return false;
    BaseEventData e;
    e.eventSystem = this;
    ExecuteEvents::Execute(sel, EventType::UpdateSelected, e);
    return e.used;
}

void EventSystem::ProcessNavigation() {
    SceneObject* sel = selected_.get();
    if (!sel) return;
    AxisEventData axis;
    axis.eventSystem = this;
    if (Input::GetKeyDown(KeyCode::LeftArrow)) axis.moveDir = MoveDirection::Left, axis.moveVector = {-1, 0};
    else if (Input::GetKeyDown(KeyCode::RightArrow)) axis.moveDir = MoveDirection::Right, axis.moveVector = {1, 0};
    else if (Input::GetKeyDown(KeyCode::UpArrow)) axis.moveDir = MoveDirection::Up, axis.moveVector = {0, 1};
    else if (Input::GetKeyDown(KeyCode::DownArrow)) axis.moveDir = MoveDirection::Down, axis.moveVector = {0, -1};
    if (axis.moveDir != MoveDirection::None) ExecuteEvents::Execute(sel, EventType::Move, axis);
    BaseEventData e;
    e.eventSystem = this;
    if (Input::GetKeyDown(KeyCode::Return) || Input::GetKeyDown(KeyCode::KeypadEnter))
        ExecuteEvents::Execute(selected_.get(), EventType::Submit, e);
    if (Input::GetKeyDown(KeyCode::Escape)) ExecuteEvents::Execute(selected_.get(), EventType::Cancel, e);
}

void EventSystem::ProcessTouches() {
    for (const Touch& t : Input::touches()) {
        PointerState& p = GetPointer(t.fingerId);
        p.Load(this);
        PointerEventData& e = p.data;
        const bool pressed = t.phase == TouchPhase::Began;
        const bool released = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
        e.button = InputButton::Left;
        e.position = t.position;
        e.delta = pressed ? Vector2::zero : t.deltaPosition;
        e.scrollDelta = Vector2::zero;
        e.pointerCurrentRaycast = RaycastTopmost(t.position);
        inFlight_ = &p;
        ProcessTouchPress(e, pressed, released);
        inFlight_ = nullptr;
        if (!isActiveAndEnabled()) break;  // switched off by a handler
        if (!released) {
            ProcessMove(e);
            ProcessDrag(e);
            p.Store();
        } else {
            RemovePointer(t.fingerId);
        }
    }
}

void EventSystem::ProcessMouse() {
    const Vector3 m = Input::mousePosition();
    const Vector2 pos(m.x, m.y);
    const RaycastResult hit = RaycastTopmost(pos);
    static constexpr int kIds[] = {kMouseLeft, kMouseRight, kMouseMiddle};
    for (int b = 0; b < 3; ++b) {
        PointerState& p = GetPointer(kIds[b]);
        p.Load(this);
        PointerEventData& e = p.data;
        e.button = static_cast<InputButton>(b);
        e.position = pos;
        e.delta = pos - p.lastPosition;
        p.lastPosition = pos;
        e.scrollDelta = b == 0 ? Input::mouseScrollDelta() : Vector2::zero;
        e.pointerCurrentRaycast = hit;
        // Hover and the wheel follow the left button's pointer, as the engine's do.
        inFlight_ = &p;
        ProcessMousePress(e, Input::GetMouseButtonDown(b), Input::GetMouseButtonUp(b));
        inFlight_ = nullptr;
        if (!isActiveAndEnabled()) break;
        if (b == 0) ProcessMove(e);
        ProcessDrag(e);
        if (b == 0 && e.IsScrolling()) ExecuteEvents::ExecuteHierarchy(hit.gameObject, EventType::Scroll, e);
        p.Store();
        if (!isActiveAndEnabled()) break;
    }
}

void EventSystem::DeselectIfSelectionChanged(SceneObject* over, BaseEventData&) {
    SceneObject* handler = ExecuteEvents::GetEventHandler(over, EventType::Select);
    if (handler != selected_.get()) SetSelectedGameObject(nullptr);
}

void EventSystem::Press(PointerEventData& e, SceneObject* over) {
    e.eligibleForClick = true;
    e.delta = Vector2::zero;
    e.dragging = false;
    e.useDragThreshold = true;
    e.pressPosition = e.position;
    e.pointerPressRaycast = e.pointerCurrentRaycast;
    DeselectIfSelectionChanged(over, e);

    SceneObject* newPressed = ExecuteEvents::ExecuteHierarchy(over, EventType::PointerDown, e);
    SceneObject* clickHandler = ExecuteEvents::GetEventHandler(over, EventType::PointerClick);
    if (!newPressed) newPressed = clickHandler;
    const float now = Time::unscaledTime;
    if (newPressed && newPressed == e.lastPress && now - e.clickTime < kDoubleClickTime)
        ++e.clickCount;
    else
        e.clickCount = 1;
    e.clickTime = now;
    e.pointerPress = newPressed;
    e.rawPointerPress = over;
    e.pointerClick = clickHandler;
    e.lastPress = newPressed;
    e.pointerDrag = ExecuteEvents::GetEventHandler(over, EventType::Drag);
    if (e.pointerDrag) ExecuteEvents::Execute(e.pointerDrag, EventType::InitializePotentialDrag, e);
}

void EventSystem::Release(PointerEventData& e, SceneObject* over) {
    ExecuteEvents::Execute(e.pointerPress, EventType::PointerUp, e);
    SceneObject* clickHandler = ExecuteEvents::GetEventHandler(over, EventType::PointerClick);
    // A drag that began on the pressed object itself still clicks; the handler sees `dragging`.
    if (e.pointerClick && e.pointerClick == clickHandler && e.eligibleForClick)
        ExecuteEvents::Execute(e.pointerClick, EventType::PointerClick, e);
    else if (e.pointerDrag && e.dragging)
        ExecuteEvents::ExecuteHierarchy(over, EventType::Drop, e);
    e.eligibleForClick = false;
    e.pointerPress = nullptr;
    e.rawPointerPress = nullptr;
    e.pointerClick = nullptr;
    if (e.pointerDrag && e.dragging) ExecuteEvents::Execute(e.pointerDrag, EventType::EndDrag, e);
    e.dragging = false;
    e.pointerDrag = nullptr;
}

void EventSystem::ProcessTouchPress(PointerEventData& e, bool pressed, bool released) {
    SceneObject* over = e.pointerCurrentRaycast.gameObject;
    if (pressed) {
        // A finger arriving over an element enters it, as a mouse pointer moving there would.
        if (e.pointerEnter != over) HandleEnterExit(e, over);
        Press(e, over);
    }
    if (released) {
        Release(e, over);
        // ...and lifting it leaves everything it was over.
        HandleEnterExit(e, nullptr);
    }
}

void EventSystem::ProcessMousePress(PointerEventData& e, bool pressed, bool released) {
    SceneObject* over = e.pointerCurrentRaycast.gameObject;
    if (pressed) Press(e, over);
    if (released) {
        Release(e, over);
        if (e.button == InputButton::Left && over != e.pointerEnter) {
            HandleEnterExit(e, nullptr);
            HandleEnterExit(e, over);
        }
    }
}

void EventSystem::ProcessMove(PointerEventData& e) { HandleEnterExit(e, e.pointerCurrentRaycast.gameObject); }

void EventSystem::ProcessDrag(PointerEventData& e) {
    if (!e.IsPointerMoving() || !e.pointerDrag) return;
    if (!e.dragging) {
        const float t = static_cast<float>(pixelDragThreshold);
        if (!e.useDragThreshold || (e.pressPosition - e.position).sqrMagnitude() >= t * t) {
            ExecuteEvents::Execute(e.pointerDrag, EventType::BeginDrag, e);
            e.dragging = true;
        }
    }
    if (e.dragging) {
        // A drag handed to another object cancels the press: no click follows.
        if (e.pointerPress != e.pointerDrag) {
            ExecuteEvents::Execute(e.pointerPress, EventType::PointerUp, e);
            e.eligibleForClick = false;
            e.pointerPress = nullptr;
            e.rawPointerPress = nullptr;
        }
        ExecuteEvents::Execute(e.pointerDrag, EventType::Drag, e);
    }
}

namespace {
bool IsAncestorOrSelf(const SceneObject* a, const SceneObject* of) {
    for (const SceneObject* o = of; o; o = o->parent())
        if (o == a) return true;
    return false;
}
}  // namespace

void EventSystem::HandleEnterExit(PointerEventData& e, SceneObject* newEnter) {
    if (!newEnter || !e.pointerEnter) {
        // Exit from the deepest outwards; a copy, since handlers may move the pointer on.
        std::vector<SceneObject*> leaving;
        leaving.swap(e.hovered);
        for (SceneObject* o : leaving) ExecuteEvents::Execute(o, EventType::PointerExit, e);
        if (!newEnter) {
            e.pointerEnter = nullptr;
            return;
        }
    }
    if (e.pointerEnter == newEnter) return;

    // Objects that hold both the old and the new target stay entered.
    SceneObject* common = nullptr;
    for (SceneObject* o = e.pointerEnter; o && !common; o = o->parent())
        if (IsAncestorOrSelf(o, newEnter)) common = o;

    for (SceneObject* o = e.pointerEnter; o && o != common; o = o->parent()) {
        ExecuteEvents::Execute(o, EventType::PointerExit, e);
        std::erase(e.hovered, o);
    }
    e.pointerEnter = newEnter;
    for (SceneObject* o = newEnter; o && o != common; o = o->parent()) {
        ExecuteEvents::Execute(o, EventType::PointerEnter, e);
        e.hovered.push_back(o);
    }
}

}  // namespace skymap
