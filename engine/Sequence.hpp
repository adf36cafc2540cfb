// Timed sequences: coroutines that a component starts and the runtime resumes.
//
//   engine::Sequence T_Money::gecikoil() {
//       co_await engine::seconds(3);
//       engine::set_active(bakiyeyokrepair, false);
//   }
//   ... start_sequence("gecikoil", gecikoil());
//
// A sequence runs at once up to its first wait. Waits in seconds use scaled game time, so a
// time scale of 0 holds them. Sequences whose waits are over resume after the frame steps,
// in the order they were started; end-of-frame waits resume after that, before destroys and
// scene loads take effect. A sequence ends when it returns, when it is stopped, or when its
// component is removed or its object destroyed.
#pragma once
#include <coroutine>
#include <cstdint>
#include <functional>
#include <string>

namespace engine {

class Scheduler;

enum class WaitKind { None, Seconds, UnscaledSeconds, NextFrame, EndOfFrame, Until };

struct Wait {
    WaitKind kind = WaitKind::None;
    double until = 0;             // time to reach, for the two kinds of seconds
    std::int64_t frame = 0;       // frame in which the wait began, for NextFrame
    std::function<bool()> ready;  // for Until
};

class Sequence {
public:
    struct promise_type {
        Wait wait;
        Scheduler* scheduler = nullptr;
        Sequence get_return_object() {
            return Sequence(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Sequence() = default;
    explicit Sequence(Handle h) : handle_(h) {}
    Sequence(Sequence&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
    Sequence& operator=(Sequence&& o) noexcept;
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence();

    // Hands the coroutine over (to the scheduler).
    Handle release() {
        Handle h = handle_;
        handle_ = {};
        return h;
    }

private:
    Handle handle_;
};

// Awaitables. Each records its wait in the promise and suspends.
struct WaitAwaitable {
    Wait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h);
    void await_resume() const noexcept {}
};

// Wait this many seconds of scaled game time.
WaitAwaitable seconds(double s);
// Wait this many seconds of unscaled time (not held by a paused game).
WaitAwaitable unscaled_seconds(double s);
// Resume in the next frame's resume pass.
WaitAwaitable next_frame();
// Resume at the end of this frame.
WaitAwaitable end_of_frame();
// Resume in the first resume pass in which ready() holds (checked once per frame).
WaitAwaitable until(std::function<bool()> ready);

// Identifies a started sequence; 0 is none.
using SequenceId = std::uint64_t;

}  // namespace engine
