#include "engine/Sequence.hpp"

#include <exception>

#include "engine/Log.hpp"
#include "engine/Scheduler.hpp"
#include "engine/Time.hpp"

namespace engine {

void Sequence::promise_type::unhandled_exception() {
    if (!scheduler) return;
    try {
        std::rethrow_exception(std::current_exception());
    } catch (const std::exception& e) {
        scheduler->log().error(std::string("timed sequence ended by an error: ") + e.what());
    } catch (...) {
        scheduler->log().error("timed sequence ended by an error");
    }
}

Sequence& Sequence::operator=(Sequence&& o) noexcept {
    if (this != &o) {
        if (handle_) handle_.destroy();
        handle_ = o.handle_;
        o.handle_ = {};
    }
    return *this;
}

Sequence::~Sequence() {
    if (handle_) handle_.destroy();
}

void WaitAwaitable::await_suspend(Sequence::Handle h) {
    auto& p = h.promise();
    p.wait = {};
    p.wait.kind = kind;
    if (ready) {
        p.wait.ready = std::move(*ready);
        delete ready;
        ready = nullptr;
    }
    if (!p.scheduler) return;
    const Time& t = p.scheduler->time();
    if (kind == WaitKind::Seconds) p.wait.until = t.time + amount;
    if (kind == WaitKind::UnscaledSeconds) p.wait.until = t.unscaled_time + amount;
    if (kind == WaitKind::NextFrame) p.wait.frame = t.frame;
}

WaitAwaitable seconds(double s) { return {WaitKind::Seconds, s, nullptr}; }
WaitAwaitable unscaled_seconds(double s) { return {WaitKind::UnscaledSeconds, s, nullptr}; }
WaitAwaitable next_frame() { return {WaitKind::NextFrame, 0, nullptr}; }
WaitAwaitable end_of_frame() { return {WaitKind::EndOfFrame, 0, nullptr}; }
WaitAwaitable until_ready(std::function<bool()>* ready) { return {WaitKind::Until, 0, ready}; }

Scheduler::~Scheduler() {
    for (auto& e : entries_)
        if (e.handle) e.handle.destroy();
}

SequenceId Scheduler::start(Component* owner, std::string name, Sequence seq) {
    Sequence::Handle h = seq.release();
    if (!h) return 0;
    h.promise().scheduler = this;
    SequenceId id = next_id_++;
    entries_.push_back({id, owner, std::move(name), h});
    // Runs at once up to its first wait. The vector may grow meanwhile, so find it by id.
    ++depth_;
    resume(id);
    --depth_;
    sweep();
    return id;
}

void Scheduler::resume(SequenceId id) {
    // The entry list may grow while the sequence runs, so look the entry up again after.
    Sequence::Handle h{};
    for (auto& e : entries_)
        if (e.id == id) h = e.handle;
    if (!h) return;
    h.promise().wait = {};
    h.resume();
    if (!h.done()) return;
    for (auto& e : entries_)
        if (e.id == id) e.dead = true;
}

void Scheduler::stop(SequenceId id) {
    for (auto& e : entries_)
        if (e.id == id) e.dead = true;
    sweep();
}

void Scheduler::stop(Component* owner, std::string_view name) {
    for (auto& e : entries_)
        if (e.owner == owner && e.name == name) e.dead = true;
    sweep();
}

void Scheduler::stop_all(Component* owner) {
    for (auto& e : entries_)
        if (e.owner == owner) e.dead = true;
    sweep();
}

bool Scheduler::running(const Component* owner, std::string_view name) const {
    for (const auto& e : entries_)
        if (!e.dead && e.owner == owner && e.name == name) return true;
    return false;
}

bool Scheduler::running(SequenceId id) const {
    for (const auto& e : entries_)
        if (!e.dead && e.id == id) return true;
    return false;
}

// Frame durations are floats, so sums of them land a hair off; a wait ends within 10 us.
bool Scheduler::ready(const Entry& e) const {
    const Wait& w = e.handle.promise().wait;
    switch (w.kind) {
        case WaitKind::None:
            return true;
        case WaitKind::Seconds:
            return time_.time >= w.until - 1e-5;
        case WaitKind::UnscaledSeconds:
            return time_.unscaled_time >= w.until - 1e-5;
        case WaitKind::NextFrame:
            return time_.frame > w.frame;
        case WaitKind::EndOfFrame:
            return false;
        case WaitKind::Until:
            return !w.ready || w.ready();
    }
    return false;
}

void Scheduler::resume_ready() {
    ++depth_;
    // Only sequences that existed when the pass began; ones started during it wait a frame.
    SequenceId last = next_id_;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].id >= last || entries_[i].dead || !ready(entries_[i])) continue;
        resume(entries_[i].id);
    }
    --depth_;
    sweep();
}

void Scheduler::resume_end_of_frame() {
    ++depth_;
    SequenceId last = next_id_;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const auto& e = entries_[i];
        if (e.id >= last || e.dead || e.handle.promise().wait.kind != WaitKind::EndOfFrame)
            continue;
        resume(e.id);
    }
    --depth_;
    sweep();
}

void Scheduler::sweep() {
    if (depth_ > 0) return;
    std::vector<Sequence::Handle> doomed;
    std::erase_if(entries_, [&](Entry& e) {
        if (!e.dead) return false;
        doomed.push_back(e.handle);
        return true;
    });
    // Destroying a frame may run destructors that stop other sequences; do it last.
    for (auto h : doomed) h.destroy();
}

}  // namespace engine
