// Cooperative tasks on the frame loop (C++20 coroutines). A task starts when it is called and runs
// synchronously up to its first wait; waits resume from the frame loop:
//   NextFrame()     the next frame's task pass, in the order the tasks yielded
//   EndOfFrame()    after that frame's task pass (this frame's, when yielded before it)
//   WaitUntil(pred) checked once per frame in the task pass
//   Delay(s)        once Time::time (or the unscaled clock) has advanced by s
// Every wait takes an optional CancellationToken; a cancelled wait throws OperationCanceled,
// which ends the task quietly. An error escaping a detached task (Forget(), or its Task dropped)
// is logged through Log::Error and ends that task only.
// Task is the void task; TaskOf<T> yields a T. One awaiter per task.
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace skymap {

struct OperationCanceled : std::exception {
    const char* what() const noexcept override { return "operation canceled"; }
};

class CancellationToken {
public:
    CancellationToken() = default;  // never cancelled
    static CancellationToken None() { return {}; }
    bool IsCancellationRequested() const { return state_ && state_->cancelled; }
    bool CanBeCanceled() const { return state_ != nullptr; }
    void ThrowIfCancellationRequested() const {
        if (IsCancellationRequested()) throw OperationCanceled();
    }
    // Runs `fn` once when cancelled (at once if it already is). Returns an id for Unregister; 0 when
    // the token can never be cancelled.
    int Register(std::function<void()> fn) const;
    void Unregister(int id) const;

    struct State {
        bool cancelled = false;
        int nextId = 1;
        std::vector<std::pair<int, std::function<void()>>> callbacks;
    };
private:
    friend class CancellationTokenSource;
    explicit CancellationToken(std::shared_ptr<State> s) : state_(std::move(s)) {}
    std::shared_ptr<State> state_;
};

class CancellationTokenSource {
public:
    CancellationTokenSource();
    ~CancellationTokenSource();  // does not cancel
    CancellationTokenSource(CancellationTokenSource&&) noexcept;
    CancellationTokenSource& operator=(CancellationTokenSource&&) noexcept;
    CancellationTokenSource(const CancellationTokenSource&) = delete;
    CancellationTokenSource& operator=(const CancellationTokenSource&) = delete;

    CancellationToken Token() const { return CancellationToken(state_); }
    void Cancel();
    bool IsCancellationRequested() const { return state_->cancelled; }
    // Cancelled when this source or `a` or `b` is.
    static CancellationTokenSource CreateLinkedTokenSource(const CancellationToken& a,
                                                           const CancellationToken& b = {});

private:
    std::shared_ptr<CancellationToken::State> state_;
    std::vector<std::pair<CancellationToken, int>> links_;
};

template <class T>
class TaskOf;
using Task = TaskOf<void>;

namespace detail {

// Logs an error that escaped a task nobody awaits (cancellation stays quiet).
void ReportTaskError(const std::exception_ptr& error) noexcept;
bool IsCancellation(const std::exception_ptr& error) noexcept;

struct PromiseBase {
    std::coroutine_handle<> continuation;
    std::exception_ptr error;
    bool detached = false;
    bool done = false;
    bool observed = false;

    std::suspend_never initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
            PromiseBase& p = h.promise();
            p.done = true;
            if (p.continuation) return p.continuation;
            if (p.detached) {
                if (p.error) ReportTaskError(p.error);
                h.destroy();
            }
            return std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { error = std::current_exception(); }
};

template <class T>
struct Promise : PromiseBase {
    std::optional<T> value;
    TaskOf<T> get_return_object() noexcept;
    template <class U>
    void return_value(U&& v) { value.emplace(std::forward<U>(v)); }
};

template <>
struct Promise<void> : PromiseBase {
    TaskOf<void> get_return_object() noexcept;
    void return_void() noexcept {}
};

}  // namespace detail

template <class T>
class [[nodiscard]] TaskOf {
public:
    using promise_type = detail::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    TaskOf() = default;  // an empty task counts as completed
    explicit TaskOf(Handle h) noexcept : h_(h) {}
    TaskOf(TaskOf&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    TaskOf& operator=(TaskOf&& o) noexcept {
        if (this != &o) {
            Release();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    TaskOf(const TaskOf&) = delete;
    TaskOf& operator=(const TaskOf&) = delete;
    ~TaskOf() { Release(); }

    bool IsCompleted() const { return !h_ || h_.promise().done; }
    bool IsFaulted() const { return h_ && h_.promise().done && h_.promise().error && !IsCanceled(); }
    bool IsCanceled() const { return h_ && h_.promise().done && detail::IsCancellation(h_.promise().error); }
    bool IsCompletedSuccessfully() const { return IsCompleted() && !(h_ && h_.promise().error); }

    // Lets the task run on by itself; its error, if any, is logged.
    void Forget() {
        Release();
        h_ = {};
    }

    // The result of a completed task (rethrows its error).
    decltype(auto) GetResult() { return Take(); }

    struct Awaiter {
        TaskOf* task;
        bool await_ready() const noexcept { return task->IsCompleted(); }
        void await_suspend(std::coroutine_handle<> c) noexcept { task->h_.promise().continuation = c; }
        decltype(auto) await_resume() { return task->Take(); }
    };
    Awaiter operator co_await() & noexcept { return Awaiter{this}; }
    Awaiter operator co_await() && noexcept { return Awaiter{this}; }

private:
    void Release() noexcept {
        if (!h_) return;
        auto& p = h_.promise();
        if (p.done) {
            if (p.error && !p.observed) detail::ReportTaskError(p.error);
            h_.destroy();
        } else {
            p.detached = true;  // frees itself when it finishes
        }
        h_ = {};
    }
    decltype(auto) Take() {
        if constexpr (std::is_void_v<T>) {
            if (!h_) return;
            auto& p = h_.promise();
            if (p.error) {
                p.observed = true;
                std::rethrow_exception(p.error);
            }
        } else {
            if (!h_) throw std::logic_error("empty task has no result");
            auto& p = h_.promise();
            if (p.error) {
                p.observed = true;
                std::rethrow_exception(p.error);
            }
            return std::move(*p.value);
        }
    }
    Handle h_;
};

namespace detail {
template <class T>
TaskOf<T> Promise<T>::get_return_object() noexcept {
    return TaskOf<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline TaskOf<void> Promise<void>::get_return_object() noexcept {
    return TaskOf<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}

// One frame-loop wait. Lives in the waiting coroutine's frame while it is suspended; the scheduler
// keeps only its address, so a resume allocates nothing.
struct FrameWait {
    enum class Kind : unsigned char { NextFrame, EndOfFrame, WaitUntil, Delay };
    Kind kind = Kind::NextFrame;
    bool unscaled = false;
    bool canceled = false;
    int frame = 0;       // frame count when it yielded
    double until = 0.0;  // Delay: the deadline
    CancellationToken token;
    std::function<bool()> predicate;
    std::exception_ptr error;
    std::coroutine_handle<> handle;

    bool await_ready() noexcept;
    void await_suspend(std::coroutine_handle<> h);
    void await_resume() const {
        if (error) std::rethrow_exception(error);
        if (canceled) throw OperationCanceled();
    }
};
}  // namespace detail

// Resumes in the next frame's task pass.
detail::FrameWait NextFrame(CancellationToken token = {});
inline detail::FrameWait Yield(CancellationToken token = {}) { return NextFrame(std::move(token)); }
// Resumes after the task pass of this frame (of the next one when yielded during or after it).
detail::FrameWait EndOfFrame(CancellationToken token = {});
// Resumes in the first task pass in which `predicate` holds (an error it throws goes to the task).
detail::FrameWait WaitUntil(std::function<bool()> predicate, CancellationToken token = {});
detail::FrameWait WaitWhile(std::function<bool()> predicate, CancellationToken token = {});
// Resumes once `seconds` of scaled frame time (or real time since start, when ignoreTimeScale) passed.
detail::FrameWait Delay(double seconds, bool ignoreTimeScale = false, CancellationToken token = {});
inline detail::FrameWait Delay(double seconds, CancellationToken token) {
    return Delay(seconds, false, std::move(token));
}
// Waits `frames` frames (at least one).
Task DelayFrame(int frames, CancellationToken token = {});

// The frame loop's task passes.
class TaskScheduler {
public:
    static TaskScheduler& Get();
    void RunNextFramePass();
    void RunEndOfFramePass();
    // Ends every waiting task as cancelled (each unwinds quietly) and empties the queues.
    void Reset();
    int PendingCount() const { return static_cast<int>(update_.size() + end_.size()); }
    bool inUpdatePass() const { return inUpdatePass_; }

    void Enqueue(detail::FrameWait* w);
    // Called at the start of every task pass (the web layer polls its transfers there); a plain
    // hook rather than a waiting task, so nothing stays suspended once the loop stops.
    void SetPassHook(void (*hook)()) { passHook_ = hook; }

private:
    void (*passHook_)() = nullptr;
    std::vector<detail::FrameWait*> update_, end_, work_, kept_;
    bool inUpdatePass_ = false;
};

// A result set from outside (a callback, a request, a dialog). Copies share one state.
// Waiters resume synchronously inside TrySet…. When the last copy goes away still pending, its
// waiters are cancelled: nothing could complete them any more, and each waiting coroutine holds
// the state that lists it, so left alone they would never be freed.
template <class T = void>
class CompletionSource {
    struct Unit {};
    using Stored = std::conditional_t<std::is_void_v<T>, Unit, T>;
    struct State {
        enum class Status { Pending, Succeeded, Faulted, Canceled } status = Status::Pending;
        std::optional<Stored> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
        int sources = 1;  // live CompletionSource copies (the waiters hold the state too)
    };

public:
    CompletionSource() : s_(std::make_shared<State>()) {}
    CompletionSource(const CompletionSource& o) noexcept : s_(o.s_) { ++s_->sources; }
    CompletionSource(CompletionSource&& o) noexcept : CompletionSource(static_cast<const CompletionSource&>(o)) {}
    CompletionSource& operator=(const CompletionSource& o) noexcept {
        if (s_ != o.s_) {
            Drop();
            s_ = o.s_;
            ++s_->sources;
        }
        return *this;
    }
    CompletionSource& operator=(CompletionSource&& o) noexcept { return *this = static_cast<const CompletionSource&>(o); }
    ~CompletionSource() { Drop(); }

    template <class... U>
    bool TrySetResult(U&&... v) {
        if (s_->status != State::Status::Pending) return false;
        s_->value.emplace(std::forward<U>(v)...);
        return Finish(State::Status::Succeeded);
    }
    bool TrySetException(std::exception_ptr e) {
        if (s_->status != State::Status::Pending) return false;
        s_->error = std::move(e);
        return Finish(State::Status::Faulted);
    }
    bool TrySetCanceled() {
        if (s_->status != State::Status::Pending) return false;
        return Finish(State::Status::Canceled);
    }
    bool IsCompleted() const { return s_->status != State::Status::Pending; }

    // A task that ends with this source's outcome (each call gives its own task).
    ::skymap::TaskOf<T> Task() const { return Await(s_); }

private:
    struct StateAwaiter {
        std::shared_ptr<State> s;
        bool await_ready() const noexcept { return s->status != State::Status::Pending; }
        void await_suspend(std::coroutine_handle<> h) { s->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };
    static ::skymap::TaskOf<T> Await(std::shared_ptr<State> s) {
        // A named awaiter: g++ 12 destroys a braced temporary awaiter twice (its shared_ptr
        // is released one time too many).
        StateAwaiter waiter{s};
        co_await waiter;
        if (s->status == State::Status::Faulted) std::rethrow_exception(s->error);
        if (s->status == State::Status::Canceled) throw OperationCanceled();
        if constexpr (!std::is_void_v<T>) co_return *s->value;
    }
    void Drop() noexcept {
        if (--s_->sources == 0 && s_->status == State::Status::Pending && !s_->waiters.empty()) Finish(State::Status::Canceled);
    }
    bool Finish(typename State::Status status) {
        auto keep = s_;  // a waiter may drop the last copy of this source
        keep->status = status;
        auto waiters = std::move(keep->waiters);
        keep->waiters.clear();
        for (auto h : waiters) h.resume();
        return true;
    }
    std::shared_ptr<State> s_;
};

// Completes when every task has; the first error (if any) is rethrown after all have finished.
Task WhenAll(std::vector<Task> tasks);
template <class T>
TaskOf<std::vector<T>> WhenAll(std::vector<TaskOf<T>> tasks) {
    std::vector<T> results;
    std::exception_ptr first;
    for (auto& t : tasks) {
        try {
            results.push_back(co_await t);
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
    co_return results;
}
template <class... Ts>
Task WhenAll(Task first, Ts&&... rest) {
    std::vector<Task> all;
    all.reserve(1 + sizeof...(rest));
    all.push_back(std::move(first));
    (all.push_back(std::forward<Ts>(rest)), ...);
    return WhenAll(std::move(all));
}

}  // namespace skymap
