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
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace engine {

class Scheduler;

enum class WaitKind { None, Seconds, UnscaledSeconds, NextFrame, EndOfFrame, Until };

// Kept small: a resume pass reads it in the frame of every sequence it resumes.
struct Wait {
    WaitKind kind = WaitKind::None;
    double until = 0;                              // time to reach, for the two kinds of seconds
    std::int64_t frame = 0;                        // frame in which the wait began, for NextFrame
    std::unique_ptr<std::function<bool()>> ready;  // for Until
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
        // Frames come from a pool of their own (Sequence.cpp says why).
        static void* operator new(std::size_t size);
        static void operator delete(void* frame, std::size_t size) noexcept;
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

// Awaitables. Each records its wait in the promise and suspends. The awaitable itself is
// trivially destructible on purpose: GCC 12 can destroy the temporary of a co_await
// expression twice, so the predicate of `until` travels as a pointer the promise takes over.
struct WaitAwaitable {
    WaitKind kind = WaitKind::None;
    double amount = 0;
    std::function<bool()>* ready = nullptr;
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
// A predicate that owns something (captures a shared_ptr, say) must be a named local:
//   auto loaded = [load] { return load->done; };
//   co_await engine::until(loaded);
// GCC 12 destroys temporaries of a co_await expression twice, which would free what it owns.
WaitAwaitable until_ready(std::function<bool()>* ready);
template <class F>
WaitAwaitable until(F&& ready) {
    static_assert(
        std::is_lvalue_reference_v<F> || std::is_trivially_destructible_v<std::decay_t<F>>,
        "name the predicate in a local before co_await engine::until(...)");
    return until_ready(new std::function<bool()>(std::forward<F>(ready)));
}

// Identifies a started sequence; 0 is none.
using SequenceId = std::uint64_t;

}  // namespace engine
