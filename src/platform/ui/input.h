// Touches, mouse, wheel and keys as the frame sees them.
// The window or a script queues raw events through InputFeed; Input::BeginFrame() (called by the
// frame loop before anything reads input) turns them into this frame's state. Screen pixels,
// origin at the bottom left, y up.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"

namespace skymap {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    TouchPhase phase = TouchPhase::Began;
    Vector2 position;
    Vector2 deltaPosition;  // movement since the previous frame
    int tapCount = 1;
};

enum class KeyCode : int {
    None = 0,
    Backspace = 8, Tab = 9, Return = 13, Escape = 27, Space = 32,
    Plus = 43, Comma = 44, Minus = 45, Period = 46, Slash = 47,
    Alpha0 = 48, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    Equals = 61,
    A = 97, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Delete = 127,
    Keypad0 = 256, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
    KeypadPeriod, KeypadDivide, KeypadMultiply, KeypadMinus, KeypadPlus, KeypadEnter,
    UpArrow = 273, DownArrow, RightArrow, LeftArrow, Insert, Home, End, PageUp, PageDown,
    F1 = 282, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    RightShift = 303, LeftShift, RightControl, LeftControl, RightAlt, LeftAlt,
    Mouse0 = 323, Mouse1, Mouse2,
    Count = 330
};

// KeyCode from a name as scripts write it: "C", "escape", "Escape", "up", "UpArrow", "1", "F5".
// None when unknown.
KeyCode KeyCodeFromName(std::string_view name);

// Read side. All state belongs to the current frame.
class Input {
public:
    static int touchCount();
    static Touch GetTouch(int index);  // index in [0, touchCount()); a default touch otherwise
    static const std::vector<Touch>& touches();

    // Buttons 0 left (primary), 1 right (secondary), 2 middle.
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static Vector3 mousePosition();
    static Vector2 mouseScrollDelta();  // y = wheel notches this frame
    // "Fire1"/"Fire2"/"Fire3" are the mouse buttons 0/1/2.
    static bool GetButton(std::string_view name);
    static bool GetButtonDown(std::string_view name);
    static bool GetButtonUp(std::string_view name);

    // "Mouse X"/"Mouse Y": pointer movement this frame in pixels × 0.1; "Mouse ScrollWheel": wheel
    // notches; "Horizontal"/"Vertical": -1, 0 or 1 from the arrow and WASD keys. Unknown: 0.
    static float GetAxis(std::string_view name);

    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    static bool anyKey();
    static bool anyKeyDown();
    static const std::string& inputString();  // UTF-8 text typed this frame

    // A mouse has reported events (the desktop profile); false on a phone.
    static bool mousePresent();
    // When no mouse is present the first touch drives mouse button 0 and the mouse position.
    static bool simulateMouseWithTouches;

    // Applies the queued feed to this frame's state. Called once per frame by the frame loop.
    static void BeginFrame();
    // Back to the start state with an empty queue (tests).
    static void Reset();
};

// Write side: events for the next frame. Events queued within one frame apply in order; a finger
// that begins and ends (or a key or button that goes down and up) before a frame has seen it
// keeps the second transition for the frame after, so no press is lost.
class InputFeed {
public:
    static void TouchBegin(int fingerId, Vector2 position);
    static void TouchMove(int fingerId, Vector2 position);
    static void TouchEnd(int fingerId, Vector2 position);
    static void TouchCancel(int fingerId);
    static void MouseMove(Vector2 position);
    static void MouseButton(int button, bool down);
    static void Wheel(float notches);
    static void KeyDown(KeyCode key);
    static void KeyUp(KeyCode key);
    static void Text(std::string_view utf8);
};

}  // namespace skymap
