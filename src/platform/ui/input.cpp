/*
 * Turns a queue of raw input events into state that stays fixed for one frame and can be polled.
 * The feed functions append to the queue in one static State; BeginFrame clears the last frame's
 * transitions, replays the queue in order through Apply, and carries over what has to wait. One
 * finger, key or button makes at most one down or up transition per frame, so code polling once a
 * frame misses none. SimulateMouse runs last because it derives mouse button 0 from touches that
 * must already be current. The read functions only look at State.
 */
#include "platform/ui/input.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace skymap {

namespace {

enum class EventKind { TouchBegin, TouchMove, TouchEnd, TouchCancel, MouseMove, MouseButton, Wheel, KeyDown, KeyUp, Text };

// One shape for all kinds; fields a kind does not use stay zero or empty. The feed functions fill
// it with brace lists by position, so reordering the fields would break them.
struct FeedEvent {
    EventKind kind;
    int id = 0;  // finger, button or key
    Vector2 position;
    // Wheel notches, or for a button 1 when it goes down and 0 when it goes up.
    float value = 0;
    std::string text;
};

// KeyCode::Count is 330, so the key arrays are indexed directly by code, gaps included.
constexpr int kKeyCount = static_cast<int>(KeyCode::Count);
constexpr int kButtons = 3;

struct State {
    std::vector<FeedEvent> queue;
    std::vector<FeedEvent> carried;  // reused buffer for the events kept for the next frame
    // Ids held back during one BeginFrame pass. They live here rather than as locals so that their
    // storage is reused from frame to frame.
    std::vector<int> waitingFingers, waitingKeys, waitingButtons;
    std::vector<Touch> touches;
    // `key` is what is held now; `keyDown` and `keyUp` mark changes made in this frame only. A set
    // mark also tells Apply that the key has used up its one transition.
    std::array<bool, kKeyCount> key{}, keyDown{}, keyUp{};
    std::array<bool, kButtons> button{}, buttonDown{}, buttonUp{};
    Vector2 mouse, mouseDelta, scroll;
    std::string text;
    // Set by mouse moves and buttons, not by the wheel, and kept until Reset. Once set, touches no
    // longer drive the mouse.
    bool mousePresent = false;
    bool simulatedPress = false;  // mouse button 0 is held by the first touch
    // -1 while no finger drives the mouse.
    int simulatedFinger = -1;
};

// Created on first use. Nothing here locks it, so feeding, BeginFrame and reading belong on one
// thread.
State& S() {
    static State s;
    return s;
}

// Returns a pointer into the touch list, or null; adding or erasing a touch invalidates it.
Touch* FindTouch(int fingerId) {
    for (auto& t : S().touches)
        if (t.fingerId == fingerId) return &t;
    return nullptr;
}

bool Contains(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// Applies one event, or returns false when it must wait for the next frame.
bool Apply(const FeedEvent& e) {
    State& s = S();
    switch (e.kind) {
    case EventKind::TouchBegin: {
        Touch* t = FindTouch(e.id);
        if (t) {
            // The finger lifted earlier in this frame and is down again. Its final entry must stay
            // readable until the next BeginFrame removes it, so the new begin waits and is then
            // added as a fresh touch.
            if (t->phase == TouchPhase::Ended || t->phase == TouchPhase::Canceled) return false;
            return true;  // already down: a repeated begin changes nothing
        }
        Touch n;
        n.fingerId = e.id;
        n.phase = TouchPhase::Began;
        n.position = e.position;
        s.touches.push_back(n);
        return true;
    }
    case EventKind::TouchMove: {
        Touch* t = FindTouch(e.id);
        if (!t) return true;  // a move of a finger that is not down is dropped
        if (t->phase == TouchPhase::Ended || t->phase == TouchPhase::Canceled) return false;
        // Several moves in one frame add up: from x = 10, moves to 14 and then 20 give 4 + 6 = 10.
        t->deltaPosition = t->deltaPosition + (e.position - t->position);
        t->position = e.position;
        // A touch that began in this frame keeps Began although its position moves on, otherwise
        // readers would miss the press.
        if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
        return true;
    }
    case EventKind::TouchEnd:
    case EventKind::TouchCancel: {
        Touch* t = FindTouch(e.id);
        if (!t) return true;
        // A second end in the same frame waits as well; by the next frame the finger is gone and
        // the event is dropped by the test above.
        if (t->phase == TouchPhase::Began || t->phase == TouchPhase::Ended || t->phase == TouchPhase::Canceled)
            return false;  // the frame must see it down first
        if (e.kind == EventKind::TouchEnd) {
            t->deltaPosition = t->deltaPosition + (e.position - t->position);
            t->position = e.position;
            t->phase = TouchPhase::Ended;
        } else {
            // A cancel carries no position, so the touch stays where it last was.
            t->phase = TouchPhase::Canceled;
        }
        return true;
    }
    case EventKind::MouseMove:
        s.mousePresent = true;
        s.mouseDelta = s.mouseDelta + (e.position - s.mouse);
        s.mouse = e.position;
        return true;
    case EventKind::MouseButton: {
        s.mousePresent = true;
        // An unknown button is consumed. Returning false would put it back in the queue every
        // frame.
        if (e.id < 0 || e.id >= kButtons) return true;
        const bool down = e.value != 0;
        // Tested before the comparison below: with down and up queued together, the up must wait
        // for the next frame rather than hide the down.
        if (s.buttonDown[e.id] || s.buttonUp[e.id]) return false;
        if (s.button[e.id] == down) return true;
        s.button[e.id] = down;
        (down ? s.buttonDown : s.buttonUp)[e.id] = true;
        return true;
    }
    case EventKind::Wheel:
        s.scroll.y += e.value;
        return true;
    case EventKind::KeyDown:
    case EventKind::KeyUp: {
        // Code 0 is None; it and codes outside the arrays are consumed without effect.
        if (e.id <= 0 || e.id >= kKeyCount) return true;
        const bool down = e.kind == EventKind::KeyDown;
        if (s.keyDown[e.id] || s.keyUp[e.id]) return false;
        if (s.key[e.id] == down) return true;  // key repeat
        s.key[e.id] = down;
        (down ? s.keyDown : s.keyUp)[e.id] = true;
        return true;
    }
    case EventKind::Text:
        s.text += e.text;
        return true;
    }
    return true;
}

// Without a mouse, button 0 and the position follow the first touch, as phones report them.
void SimulateMouse() {
    State& s = S();
    if (s.mousePresent || !Input::simulateMouseWithTouches) return;
    const Touch* t = nullptr;
    if (s.simulatedFinger >= 0) t = FindTouch(s.simulatedFinger);
    // Only a touch that has just begun can take the mouse over. When the driving finger lifts
    // while a second one is held, the second is no longer in Began, so the mouse does not jump to
    // it.
    if (!t && !s.touches.empty() && s.touches.front().phase == TouchPhase::Began) t = &s.touches.front();
    if (!t) {
        s.simulatedFinger = -1;
        return;
    }
    s.simulatedFinger = t->fingerId;
    // On the press the distance from the old mouse position to the finger is no movement, so the
    // delta is zero.
    s.mouseDelta = t->phase == TouchPhase::Began ? Vector2{0, 0} : t->position - s.mouse;
    s.mouse = t->position;
    if (t->phase == TouchPhase::Began && !s.simulatedPress) {
        s.simulatedPress = true;
        s.button[0] = true;
        s.buttonDown[0] = true;
    } else if ((t->phase == TouchPhase::Ended || t->phase == TouchPhase::Canceled) && s.simulatedPress) {
        // The lifted touch is still listed in this frame, so the release is reported at its last
        // position. Clearing the finger lets a later touch take over.
        s.simulatedPress = false;
        s.button[0] = false;
        s.buttonUp[0] = true;
        s.simulatedFinger = -1;
    }
}

std::string Lower(std::string_view v) {
    std::string r(v);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF.
    for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// Names are case-sensitive. The -1 for an unknown name fails the range test in the GetMouseButton
// functions, which then return false.
int ButtonFromName(std::string_view name) {
    if (name == "Fire1") return 0;
    if (name == "Fire2") return 1;
    if (name == "Fire3") return 2;
    return -1;
}

bool Valid(KeyCode k) { return static_cast<int>(k) > 0 && static_cast<int>(k) < kKeyCount; }

}  // namespace

bool Input::simulateMouseWithTouches = true;

// Tries single letters and digits first, then the name table in lower case, then function keys.
// Other single characters, such as "+", give None; that key is spelled "plus".
KeyCode KeyCodeFromName(std::string_view name) {
    if (name.size() == 1) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
        if (c >= 'a' && c <= 'z') return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (c - 'a'));
        if (c >= '0' && c <= '9') return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (c - '0'));
    }
    const std::string n = Lower(name);
    struct Named { const char* name; KeyCode key; };
    static constexpr Named kNames[] = {
        {"escape", KeyCode::Escape}, {"esc", KeyCode::Escape}, {"back", KeyCode::Escape},
        {"return", KeyCode::Return}, {"enter", KeyCode::Return}, {"space", KeyCode::Space},
        {"backspace", KeyCode::Backspace}, {"tab", KeyCode::Tab}, {"delete", KeyCode::Delete},
        {"up", KeyCode::UpArrow}, {"uparrow", KeyCode::UpArrow}, {"down", KeyCode::DownArrow},
        {"downarrow", KeyCode::DownArrow}, {"left", KeyCode::LeftArrow}, {"leftarrow", KeyCode::LeftArrow},
        {"right", KeyCode::RightArrow}, {"rightarrow", KeyCode::RightArrow},
        {"home", KeyCode::Home}, {"end", KeyCode::End}, {"pageup", KeyCode::PageUp}, {"pagedown", KeyCode::PageDown},
        {"plus", KeyCode::Plus}, {"minus", KeyCode::Minus}, {"equals", KeyCode::Equals},
        {"leftshift", KeyCode::LeftShift}, {"rightshift", KeyCode::RightShift},
        {"leftcontrol", KeyCode::LeftControl}, {"rightcontrol", KeyCode::RightControl},
    };
    for (const auto& k : kNames)
        if (n == k.name) return k.key;
    if (n.size() >= 2 && n.size() <= 3 && n[0] == 'f') {
        int v = 0;
        for (size_t i = 1; i < n.size(); ++i) {
            if (n[i] < '0' || n[i] > '9') return KeyCode::None;
            v = v * 10 + (n[i] - '0');
        }
        // "F5" gives 282 + 5 - 1 = 286, which is KeyCode::F5. "F13" parses to 13 and falls through
        // to None.
        if (v >= 1 && v <= 12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + v - 1);
    }
    return KeyCode::None;
}

int Input::touchCount() { return static_cast<int>(S().touches.size()); }

Touch Input::GetTouch(int index) {
    const auto& t = S().touches;
    if (index < 0 || index >= static_cast<int>(t.size())) return {};
    return t[static_cast<size_t>(index)];
}

// Refers to the live list, whose contents change at the next BeginFrame or Reset; copy it to keep
// a frame's touches.
const std::vector<Touch>& Input::touches() { return S().touches; }

bool Input::GetMouseButton(int b) { return b >= 0 && b < kButtons && S().button[b]; }
bool Input::GetMouseButtonDown(int b) { return b >= 0 && b < kButtons && S().buttonDown[b]; }
bool Input::GetMouseButtonUp(int b) { return b >= 0 && b < kButtons && S().buttonUp[b]; }
Vector3 Input::mousePosition() { return {S().mouse.x, S().mouse.y, 0}; }
Vector2 Input::mouseScrollDelta() { return S().scroll; }
bool Input::GetButton(std::string_view name) { return GetMouseButton(ButtonFromName(name)); }
bool Input::GetButtonDown(std::string_view name) { return GetMouseButtonDown(ButtonFromName(name)); }
bool Input::GetButtonUp(std::string_view name) { return GetMouseButtonUp(ButtonFromName(name)); }

float Input::GetAxis(std::string_view name) {
    const State& s = S();
    if (name == "Mouse X") return s.mouseDelta.x * 0.1f;
    if (name == "Mouse Y") return s.mouseDelta.y * 0.1f;
    if (name == "Mouse ScrollWheel") return s.scroll.y;
    // Each side counts as 0 or 1 however many of its keys are held, and opposite sides cancel: D
    // with the left arrow gives 1 - 1 = 0.
    if (name == "Horizontal")
        return float(GetKey(KeyCode::RightArrow) || GetKey(KeyCode::D)) - float(GetKey(KeyCode::LeftArrow) || GetKey(KeyCode::A));
    if (name == "Vertical")
        return float(GetKey(KeyCode::UpArrow) || GetKey(KeyCode::W)) - float(GetKey(KeyCode::DownArrow) || GetKey(KeyCode::S));
    return 0;
}

// Mouse codes lie inside the key range, but the mouse feed writes the button arrays, so they are
// redirected: Mouse1 is 324 - 323 = button 1.
bool Input::GetKey(KeyCode k) {
    if (k == KeyCode::Mouse0 || k == KeyCode::Mouse1 || k == KeyCode::Mouse2)
        return GetMouseButton(static_cast<int>(k) - static_cast<int>(KeyCode::Mouse0));
    return Valid(k) && S().key[static_cast<size_t>(k)];
}
bool Input::GetKeyDown(KeyCode k) {
    if (k == KeyCode::Mouse0 || k == KeyCode::Mouse1 || k == KeyCode::Mouse2)
        return GetMouseButtonDown(static_cast<int>(k) - static_cast<int>(KeyCode::Mouse0));
    return Valid(k) && S().keyDown[static_cast<size_t>(k)];
}
bool Input::GetKeyUp(KeyCode k) {
    if (k == KeyCode::Mouse0 || k == KeyCode::Mouse1 || k == KeyCode::Mouse2)
        return GetMouseButtonUp(static_cast<int>(k) - static_cast<int>(KeyCode::Mouse0));
    return Valid(k) && S().keyUp[static_cast<size_t>(k)];
}

// Mouse buttons count too, and with them a press simulated from a touch.
bool Input::anyKey() {
    const State& s = S();
    return std::find(s.key.begin(), s.key.end(), true) != s.key.end() ||
           std::find(s.button.begin(), s.button.end(), true) != s.button.end();
}
bool Input::anyKeyDown() {
    const State& s = S();
    return std::find(s.keyDown.begin(), s.keyDown.end(), true) != s.keyDown.end() ||
           std::find(s.buttonDown.begin(), s.buttonDown.end(), true) != s.buttonDown.end();
}
const std::string& Input::inputString() { return S().text; }
bool Input::mousePresent() { return S().mousePresent; }

// Clearing must come before the replay, because Apply reads the transition marks and touch phases
// to decide what has to wait.
void Input::BeginFrame() {
    State& s = S();
    // Last frame's lifted fingers leave; the others stand still until an event moves them.
    std::erase_if(s.touches, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
    for (auto& t : s.touches) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {0, 0};
    }
    s.keyDown.fill(false);
    s.keyUp.fill(false);
    s.buttonDown.fill(false);
    s.buttonUp.fill(false);
    s.mouseDelta = {0, 0};
    s.scroll = {0, 0};
    s.text.clear();

    // Apply in order; once an event of a finger, key or button waits, the later ones of it wait too.
    auto& waitingFingers = s.waitingFingers;
    auto& waitingKeys = s.waitingKeys;
    auto& waitingButtons = s.waitingButtons;
    waitingFingers.clear();
    waitingKeys.clear();
    waitingButtons.clear();
    s.carried.clear();
    // Begin, end, begin of one finger queued together take three frames: the first shows Began and
    // holds back the other two, the second shows Ended, and the third shows Began again.
    for (auto& e : s.queue) {
        // Fingers, keys and buttons have separate lists because their ids overlap. Mouse moves,
        // wheel and text leave this null: they accumulate and never wait.
        std::vector<int>* waiting = nullptr;
        switch (e.kind) {
        case EventKind::TouchBegin: case EventKind::TouchMove: case EventKind::TouchEnd: case EventKind::TouchCancel:
            waiting = &waitingFingers; break;
        case EventKind::KeyDown: case EventKind::KeyUp: waiting = &waitingKeys; break;
        case EventKind::MouseButton: waiting = &waitingButtons; break;
        default: break;
        }
        if (waiting && Contains(*waiting, e.id)) {
            s.carried.push_back(std::move(e));
            continue;
        }
        if (!Apply(e)) {
            if (waiting) waiting->push_back(e.id);
            s.carried.push_back(std::move(e));
        }
    }
    // The carried events come first in the queue, ahead of anything fed later, so order is kept.
    // The old buffer is cleared at the start of the next replay.
    s.queue.swap(s.carried);
    SimulateMouse();
}

void Input::Reset() {
    State& s = S();
    s = State{};
    // This flag is a static member outside State, so it has to be restored separately.
    simulateMouseWithTouches = true;
}

void InputFeed::TouchBegin(int id, Vector2 p) { S().queue.push_back({EventKind::TouchBegin, id, p, 0, {}}); }
void InputFeed::TouchMove(int id, Vector2 p) { S().queue.push_back({EventKind::TouchMove, id, p, 0, {}}); }
void InputFeed::TouchEnd(int id, Vector2 p) { S().queue.push_back({EventKind::TouchEnd, id, p, 0, {}}); }
void InputFeed::TouchCancel(int id) { S().queue.push_back({EventKind::TouchCancel, id, {}, 0, {}}); }
void InputFeed::MouseMove(Vector2 p) { S().queue.push_back({EventKind::MouseMove, 0, p, 0, {}}); }
void InputFeed::MouseButton(int b, bool down) { S().queue.push_back({EventKind::MouseButton, b, {}, down ? 1.f : 0.f, {}}); }
void InputFeed::Wheel(float n) { S().queue.push_back({EventKind::Wheel, 0, {}, n, {}}); }
void InputFeed::KeyDown(KeyCode k) { S().queue.push_back({EventKind::KeyDown, static_cast<int>(k), {}, 0, {}}); }
void InputFeed::KeyUp(KeyCode k) { S().queue.push_back({EventKind::KeyUp, static_cast<int>(k), {}, 0, {}}); }
// The text is copied into the event, so the caller's view need not outlive the call.
void InputFeed::Text(std::string_view t) { S().queue.push_back({EventKind::Text, 0, {}, 0, std::string(t)}); }

}  // namespace skymap
