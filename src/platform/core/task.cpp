/*
 * Suspends coroutines until a frame-loop pass resumes them, and carries cancellation and errors
 * back into them. Awaiting a FrameWait stores the coroutine handle and queues the wait's address
 * in TaskScheduler; a later pass decides whether it is due and resumes it, and await_resume then
 * returns or throws. Cancelling a token sets a flag and runs its callbacks, but a queued frame
 * wait notices the flag only when a pass reaches it. The queues and token states have no locks, so
 * all of this has to run on one thread.
 */
#include "platform/core/task.h"

#include <algorithm>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace skymap {

// ---- cancellation ----

int CancellationToken::Register(std::function<void()> fn) const {
    if (!state_) return 0;
    // On a cancelled state fn runs inside this call and the result is 0, the id Unregister
    // ignores; real ids start at 1.
    if (state_->cancelled) {
        fn();
        return 0;
    }
    int id = state_->nextId++;
    state_->callbacks.emplace_back(id, std::move(fn));
    return id;
}

void CancellationToken::Unregister(int id) const {
    if (!state_ || id == 0) return;
    auto& cbs = state_->callbacks;
    cbs.erase(std::remove_if(cbs.begin(), cbs.end(), [id](const auto& c) { return c.first == id; }), cbs.end());
}

namespace {
void CancelState(const std::shared_ptr<CancellationToken::State>& s) {
    if (!s || s->cancelled) return;
    // The flag is set before the callbacks run, so a callback that cancels again returns at once.
    // The list is moved out because callbacks may register or unregister, which would disturb the
    // vector being walked. Unregistering at that point finds nothing, so an entry already moved
    // out still runs.
    s->cancelled = true;
    auto callbacks = std::move(s->callbacks);
    s->callbacks.clear();
    for (auto& c : callbacks) c.second();
}
}  // namespace

CancellationTokenSource::CancellationTokenSource() : state_(std::make_shared<CancellationToken::State>()) {}

CancellationTokenSource::~CancellationTokenSource() {
    // Without this, a parent token that outlives the source would keep a useless callback for it.
    for (auto& [token, id] : links_) token.Unregister(id);
}

// The moved-from source receives a fresh, uncancelled state instead of null, because its methods
// dereference state_ unchecked. Its links are cleared so that its destructor does not unregister
// ids that now belong to this object.
CancellationTokenSource::CancellationTokenSource(CancellationTokenSource&& o) noexcept
    : state_(std::exchange(o.state_, std::make_shared<CancellationToken::State>())), links_(std::move(o.links_)) {
    o.links_.clear();
}

CancellationTokenSource& CancellationTokenSource::operator=(CancellationTokenSource&& o) noexcept {
    if (this != &o) {
        for (auto& [token, id] : links_) token.Unregister(id);
        state_ = std::exchange(o.state_, std::make_shared<CancellationToken::State>());
        links_ = std::move(o.links_);
        o.links_.clear();
    }
    return *this;
}

void CancellationTokenSource::Cancel() { CancelState(state_); }

CancellationTokenSource CancellationTokenSource::CreateLinkedTokenSource(const CancellationToken& a,
                                                                         const CancellationToken& b) {
    CancellationTokenSource src;
    for (const CancellationToken* t : {&a, &b}) {
        if (!t->CanBeCanceled()) continue;
        if (t->IsCancellationRequested()) {
            src.Cancel();
            continue;
        }
        // The parent's callback refers weakly to the state, not to src: it does not keep the
        // linked state alive, and it stays valid when src is moved.
        std::weak_ptr<CancellationToken::State> weak = src.state_;
        int id = t->Register([weak] { CancelState(weak.lock()); });
        src.links_.emplace_back(*t, id);
    }
    return src;
}

// ---- task errors ----

namespace detail {

bool IsCancellation(const std::exception_ptr& error) noexcept {
    if (!error) return false;
    // The type held by an exception_ptr is found by rethrowing it and seeing which handler catches
    // it.
    try {
        std::rethrow_exception(error);
    } catch (const OperationCanceled&) {
        return true;
    } catch (...) {
        return false;
    }
}

void ReportTaskError(const std::exception_ptr& error) noexcept {
    if (!error || IsCancellation(error)) return;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        Log::Error(std::string("task failed: ") + e.what());
    } catch (...) {
        Log::Error("task failed: unknown error");
    }
}

// ---- frame waits ----

bool FrameWait::await_ready() noexcept {
    if (token.IsCancellationRequested()) {
        canceled = true;
        return true;
    }
    return false;
}

void FrameWait::await_suspend(std::coroutine_handle<> h) {
    handle = h;
    frame = Time::frameCount;
    TaskScheduler::Get().Enqueue(this);
}

}  // namespace detail

using detail::FrameWait;

FrameWait NextFrame(CancellationToken token) {
    FrameWait w;
    w.kind = FrameWait::Kind::NextFrame;
    w.token = std::move(token);
    return w;
}

FrameWait EndOfFrame(CancellationToken token) {
    FrameWait w;
    w.kind = FrameWait::Kind::EndOfFrame;
    w.token = std::move(token);
    return w;
}

FrameWait WaitUntil(std::function<bool()> predicate, CancellationToken token) {
    FrameWait w;
    w.kind = FrameWait::Kind::WaitUntil;
    w.predicate = std::move(predicate);
    w.token = std::move(token);
    return w;
}

FrameWait WaitWhile(std::function<bool()> predicate, CancellationToken token) {
    return WaitUntil([p = std::move(predicate)] { return !p(); }, std::move(token));
}

FrameWait Delay(double seconds, bool ignoreTimeScale, CancellationToken token) {
    FrameWait w;
    w.kind = FrameWait::Kind::Delay;
    w.unscaled = ignoreTimeScale;
    // The deadline is fixed when Delay is called, not when it is awaited: called at 10.0 with 0.5
    // seconds, it is due at 10.5 even if the co_await comes later.
    w.until = (ignoreTimeScale ? Time::realtimeSinceStartupAsDouble : Time::timeAsDouble) + seconds;
    w.token = std::move(token);
    return w;
}

Task DelayFrame(int frames, CancellationToken token) {
    // A count of 0 or -3 still waits one frame; 3 waits three passes, and a cancelled token ends
    // the loop by throwing from the current wait.
    for (int i = 0; i < std::max(1, frames); ++i) co_await NextFrame(token);
}

// ---- scheduler ----

TaskScheduler& TaskScheduler::Get() {
    static TaskScheduler scheduler;
    return scheduler;
}

void TaskScheduler::Enqueue(FrameWait* w) {
    if (w->kind == FrameWait::Kind::EndOfFrame) {
        end_.push_back(w);
    } else {
        update_.push_back(w);
    }
}

void TaskScheduler::RunNextFramePass() {
    inUpdatePass_ = true;
    work_.swap(update_);  // waits added while this pass runs wait for the next one
    kept_.clear();
    // The hook runs after the swap, so a task it resumes that then waits again is queued for the
    // next pass.
    if (passHook_) passHook_();
    // Precision of the accumulated frame time: a deadline this close counts as reached.
    constexpr double kSlack = 1e-7;
    for (size_t i = 0; i < work_.size(); ++i) {
        FrameWait* w = work_[i];
        bool ready = false;
        if (w->token.IsCancellationRequested()) {
            w->canceled = true;
            ready = true;
        } else {
            switch (w->kind) {
                // A wait queued in frame 7 before that frame's pass is kept, and becomes ready
                // once frameCount is 8.
                case FrameWait::Kind::NextFrame: ready = Time::frameCount > w->frame; break;
                case FrameWait::Kind::WaitUntil:
                    // A throwing predicate ends its own wait: await_resume rethrows the stored
                    // error in the waiting coroutine, and the pass goes on with the other tasks.
                    try {
                        ready = w->predicate();
                    } catch (...) {
                        w->error = std::current_exception();
                        ready = true;
                    }
                    break;
                case FrameWait::Kind::Delay: {
                    double now = w->unscaled ? Time::realtimeSinceStartupAsDouble : Time::timeAsDouble;
                    // With a deadline of 2.0, a clock reading 1.99999995 is accepted instead of
                    // costing another frame.
                    ready = now + kSlack >= w->until;
                    break;
                }
                case FrameWait::Kind::EndOfFrame: ready = true; break;
            }
        }
        if (ready) {
            w->handle.resume();  // `w` may be gone after this
        } else {
            kept_.push_back(w);
        }
    }
    work_.clear();
    // Waits kept from this pass go ahead of those added during it, which preserves the order in
    // which the tasks yielded.
    kept_.insert(kept_.end(), update_.begin(), update_.end());
    update_.swap(kept_);
    kept_.clear();
    inUpdatePass_ = false;
}

void TaskScheduler::RunEndOfFramePass() {
    // A task that awaits EndOfFrame again while this loop runs is added to the emptied end_, so it
    // resumes next frame and cannot prolong the loop.
    work_.swap(end_);
    for (size_t i = 0; i < work_.size(); ++i) {
        FrameWait* w = work_[i];
        if (w->token.IsCancellationRequested()) w->canceled = true;
        w->handle.resume();
    }
    work_.clear();
}

void TaskScheduler::Reset() {
    // A task that catches the cancellation and waits again gets a few more rounds, then is dropped.
    for (int round = 0; round < 8 && (!update_.empty() || !end_.empty()); ++round) {
        // Both queues are copied out and emptied before resuming, because a resumed task may queue
        // a new wait; the next round picks that one up.
        work_.clear();
        work_.insert(work_.end(), update_.begin(), update_.end());
        work_.insert(work_.end(), end_.begin(), end_.end());
        update_.clear();
        end_.clear();
        for (size_t i = 0; i < work_.size(); ++i) {
            work_[i]->canceled = true;
            work_[i]->handle.resume();
        }
    }
    work_.clear();
    update_.clear();
    end_.clear();
    kept_.clear();
    inUpdatePass_ = false;
}

// Tasks start when they are called, so awaiting them in turn does not serialise them. The error
// kept is first in list order, not in time: if task 2 fails before task 0 does, task 0's error is
// rethrown. A cancelled task counts as an error here too.
Task WhenAll(std::vector<Task> tasks) {
    std::exception_ptr first;
    for (auto& t : tasks) {
        try {
            co_await t;
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

}  // namespace skymap
