// Value tweens on the frame loop: each frame (after the behaviours' Update) a live tween moves its
// value from the start (read when it is made) to `end` along an ease over `duration` seconds of
// scaled frame time, starting with the frame after it was made. Await one with co_await tween.Await().
#pragma once

#include <functional>
#include <memory>

#include "platform/core/math.h"
#include "platform/core/scene.h"
#include "platform/core/task.h"

namespace skymap {

enum class Ease { Linear, InQuad, OutQuad, InOutQuad, OutCubic, InOutSine, OutBack };

// t in [0, 1] → eased progress (OutBack overshoots past 1 on the way).
float Evaluate(Ease ease, float t);

class Tween {
public:
    static constexpr Ease DefaultEase = Ease::OutQuad;

    Tween() = default;  // no tween: Kill and Await do nothing

    static Tween To(std::function<float()> getter, std::function<void(float)> setter, float end, float duration,
                    Ease ease = DefaultEase);
    static Tween To(std::function<Vector2()> getter, std::function<void(Vector2)> setter, Vector2 end,
                    float duration, Ease ease = DefaultEase);
    static Tween To(std::function<Vector3()> getter, std::function<void(Vector3)> setter, Vector3 end,
                    float duration, Ease ease = DefaultEase);
    static Tween To(std::function<Color()> getter, std::function<void(Color)> setter, Color end, float duration,
                    Ease ease = DefaultEase);
    // From `from` to `to`, handing each value to `setter`.
    static Tween Value(float from, float to, float duration, std::function<void(float)> setter,
                       Ease ease = DefaultEase);
    // Moves a RectTransform's anchoredPosition; stops by itself when the element is destroyed.
    static Tween AnchorPos(RectTransform* target, Vector2 end, float duration, Ease ease = DefaultEase);

    // Stops where it is; with `complete` jumps to the end first and runs OnComplete.
    void Kill(bool complete = false);
    bool IsActive() const;  // running (not finished, not killed)
    Tween& OnComplete(std::function<void()> fn);
    Tween& SetEase(Ease ease);
    Tween& SetUpdate(bool ignoreTimeScale);
    // Ends when the tween finishes or is killed; cancelling the token kills the tween.
    Task Await(CancellationToken token = {}) const;

    // The frame loop's tween pass.
    static void UpdateAll(float deltaTime, float unscaledDeltaTime, int frameCount);
    static void KillAll();
    static int ActiveCount();

    struct State;

private:
    explicit Tween(std::shared_ptr<State> s) : s_(std::move(s)) {}
    static Tween Start(std::function<void(float)> apply, float duration, Ease ease);
    std::shared_ptr<State> s_;
};

}  // namespace skymap
