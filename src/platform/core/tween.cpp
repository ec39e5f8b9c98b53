/*
 * Advances values over time from a shared list of live tweens. Start puts a state in the list,
 * UpdateAll adds the frame's time to it, eases the progress and hands it to the state's apply
 * function, and Finish ends it exactly once, whether by completion, kill or a lost target. The
 * list shares ownership of each state, so a tween runs on when its Tween handle is dropped.
 * Awaiting goes through the state's CompletionSource, whose waiters resume inside Finish.
 */
#include "platform/core/tween.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace skymap {

float Evaluate(Ease ease, float t) {
    t = Mathf::Clamp01(t);
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return 1.f - (1.f - t) * (1.f - t);
        // The halves meet at t = 0.5, where both formulas give 0.5.
        case Ease::InOutQuad: return t < 0.5f ? 2.f * t * t : 1.f - (-2.f * t + 2.f) * (-2.f * t + 2.f) / 2.f;
        case Ease::OutCubic: {
            float u = 1.f - t;
            return 1.f - u * u * u;
        }
        case Ease::InOutSine: return -(std::cos(Mathf::PI * t) - 1.f) / 2.f;
        // At t = 0.5, u is -0.5 and the result is about 1.088, past the end value; at t = 1, u is
        // 0 and it is exactly 1.
        case Ease::OutBack: {
            constexpr float c1 = 1.70158f, c3 = c1 + 1.f;
            float u = t - 1.f;
            return 1.f + c3 * u * u * u + c1 * u * u;
        }
    }
    return t;
}

struct Tween::State {
    std::function<bool(float)> apply;  // false: the target is gone
    std::function<void()> onComplete;
    float duration = 0.f;
    float elapsed = 0.f;
    Ease ease = Tween::DefaultEase;
    bool ignoreTimeScale = false;
    bool active = true;
    int startFrame = 0;
    CompletionSource<void> done;
};

namespace {
std::vector<std::shared_ptr<Tween::State>>& Live() {
    static std::vector<std::shared_ptr<Tween::State>> live;
    return live;
}

void Finish(const std::shared_ptr<Tween::State>& s, bool runComplete) {
    if (!s->active) return;
    // Cleared before any outside code runs, so a Kill from onComplete or from a resumed waiter
    // does nothing. The entry stays in the live list until UpdateAll sweeps it.
    s->active = false;
    if (runComplete && s->onComplete) {
        try {
            s->onComplete();
        } catch (const std::exception& e) {
            Log::Error(std::string("tween completion failed: ") + e.what());
        }
    }
    // Set after onComplete, so awaiting tasks see its effects when they resume.
    s->done.TrySetResult();
}
}  // namespace

// The caller's function cannot report a lost target, so the wrapper returns true for it. Nothing
// is applied here; the first value is written by a later UpdateAll.
Tween Tween::Start(std::function<void(float)> apply, float duration, Ease ease) {
    auto s = std::make_shared<State>();
    s->apply = [a = std::move(apply)](float k) {
        a(k);
        return true;
    };
    s->duration = duration;
    s->ease = ease;
    s->startFrame = Time::frameCount;
    Live().push_back(s);
    return Tween(s);
}

Tween Tween::To(std::function<float()> getter, std::function<void(float)> setter, float end, float duration,
                Ease ease) {
    float start = getter();
    // The unclamped lerp lets an overshooting ease through: from 10 to 20, a k of 1.088 sets
    // 20.88.
    return Start([=](float k) { setter(Mathf::LerpUnclamped(start, end, k)); }, duration, ease);
}

Tween Tween::To(std::function<Vector2()> getter, std::function<void(Vector2)> setter, Vector2 end, float duration,
                Ease ease) {
    Vector2 start = getter();
    return Start([=](float k) { setter(Vector2::LerpUnclamped(start, end, k)); }, duration, ease);
}

Tween Tween::To(std::function<Vector3()> getter, std::function<void(Vector3)> setter, Vector3 end, float duration,
                Ease ease) {
    Vector3 start = getter();
    return Start([=](float k) { setter(Vector3::LerpUnclamped(start, end, k)); }, duration, ease);
}

Tween Tween::To(std::function<Color()> getter, std::function<void(Color)> setter, Color end, float duration,
                Ease ease) {
    Color start = getter();
    return Start([=](float k) { setter(Color::LerpUnclamped(start, end, k)); }, duration, ease);
}

Tween Tween::Value(float from, float to, float duration, std::function<void(float)> setter, Ease ease) {
    return Start([=](float k) { setter(Mathf::LerpUnclamped(from, to, k)); }, duration, ease);
}

Tween Tween::AnchorPos(RectTransform* target, Vector2 end, float duration, Ease ease) {
    if (!target) return Tween();
    Handle<RectTransform> h(target);
    Vector2 start = target->anchoredPosition;
    // Start takes a function without a result, so a placeholder goes in and is replaced by one
    // that can return false. The target is looked up through the handle on every call, and a null
    // result ends the tween without running OnComplete.
    Tween t = Start([](float) {}, duration, ease);
    t.s_->apply = [h, start, end](float k) {
        RectTransform* rt = h.get();
        if (!rt) return false;
        rt->anchoredPosition = Vector2::LerpUnclamped(start, end, k);
        return true;
    };
    return t;
}

void Tween::Kill(bool complete) {
    if (!s_ || !s_->active) return;
    if (complete) s_->apply(Evaluate(s_->ease, 1.f));
    Finish(s_, complete);
}

bool Tween::IsActive() const { return s_ && s_->active; }

Tween& Tween::OnComplete(std::function<void()> fn) {
    if (s_) s_->onComplete = std::move(fn);
    return *this;
}

Tween& Tween::SetEase(Ease ease) {
    // Changing the ease midway keeps the elapsed time, so the value may jump at the next update.
    if (s_) s_->ease = ease;
    return *this;
}

Tween& Tween::SetUpdate(bool ignoreTimeScale) {
    if (s_) s_->ignoreTimeScale = ignoreTimeScale;
    return *this;
}

namespace {
// The state is taken by value so that the coroutine keeps it alive even if the Tween it came from
// is gone.
Task AwaitState(std::shared_ptr<Tween::State> s, CancellationToken token) {
    if (!s) co_return;
    // If the token is already cancelled this kills the tween at once, and the await below
    // completes without suspending.
    int id = token.Register([s] { Finish(s, false); });
    co_await s->done.Task();
    // Drops the callback, which holds the state, so a long-lived token does not collect one per
    // awaited tween.
    token.Unregister(id);
    // A kill completes `done` as a success, so cancellation has to be raised separately; a plain
    // Kill returns normally.
    token.ThrowIfCancellationRequested();
}
}  // namespace

Task Tween::Await(CancellationToken token) const { return AwaitState(s_, std::move(token)); }

void Tween::UpdateAll(float deltaTime, float unscaledDeltaTime, int frameCount) {
    auto& live = Live();
    const size_t n = live.size();  // tweens made during this pass start next frame
    for (size_t i = 0; i < n; ++i) {
        // Copied, not referenced: apply may start a tween, and the growing vector could move its
        // elements.
        std::shared_ptr<State> s = live[i];
        if (!s->active || s->startFrame >= frameCount) continue;
        s->elapsed += s->ignoreTimeScale ? unscaledDeltaTime : deltaTime;
        // Overrun is capped so the last step lands on the end: 0.6 of 0.5 seconds gives 1, while
        // 0.1 gives 0.2, which OutQuad eases to 0.36. A duration of zero or less finishes on its
        // first update.
        float p = s->duration > 0.f ? std::min(1.f, s->elapsed / s->duration) : 1.f;
        bool alive;
        try {
            alive = s->apply(Evaluate(s->ease, p));
        } catch (const std::exception& e) {
            Log::Error(std::string("tween failed: ") + e.what());
            alive = false;
        }
        if (!alive) {
            Finish(s, false);
        } else if (p >= 1.f) {
            Finish(s, true);
        }
    }
    live.erase(std::remove_if(live.begin(), live.end(), [](const auto& s) { return !s->active; }), live.end());
}

void Tween::KillAll() {
    // The list is detached first because Finish resumes waiters, which may start new tweens; those
    // go into the emptied list and are not killed here.
    auto live = std::move(Live());
    Live().clear();
    for (auto& s : live) Finish(s, false);
}

int Tween::ActiveCount() {
    int n = 0;
    // Counts flags instead of taking the size, since killed tweens stay listed until the next
    // sweep.
    for (auto& s : Live()) n += s->active;
    return n;
}

}  // namespace skymap
