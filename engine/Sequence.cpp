#include "engine/Sequence.hpp"

#include <algorithm>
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
        if (e.id && e.handle) e.handle.destroy();
}

// Ids rise with every start, so they tell the order sequences were started in; the low half
// is the entry's slot.
std::uint32_t Scheduler::slot_of(SequenceId id) const {
    auto slot = static_cast<std::uint32_t>(id & 0xffffffffu);
    if (slot >= entries_.size() || entries_[slot].id != id) return kNone;
    return slot;
}

bool Scheduler::current(const Filed& f) const {
    return f.slot < entries_.size() && entries_[f.slot].id == f.id && !entries_[f.slot].dead &&
           filings_[f.slot] == f.filing;
}

void Scheduler::link(std::uint32_t slot) {
    Entry& e = entries_[slot];
    if (!e.owner) return;
    auto [it, first] = owners_.try_emplace(e.owner, slot);
    if (first) return;
    e.next = it->second;
    entries_[it->second].prev = slot;
    it->second = slot;
}

void Scheduler::unlink(std::uint32_t slot) {
    Entry& e = entries_[slot];
    if (!e.owner) return;
    if (e.next != kNone) entries_[e.next].prev = e.prev;
    if (e.prev != kNone) {
        entries_[e.prev].next = e.next;
    } else if (e.next != kNone) {
        owners_[e.owner] = e.next;
    } else {
        owners_.erase(e.owner);
    }
    e.prev = e.next = kNone;
}

SequenceId Scheduler::start(Component* owner, std::string name, Sequence seq) {
    Sequence::Handle h = seq.release();
    if (!h) return 0;
    h.promise().scheduler = this;
    std::uint32_t slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(entries_.size());
        entries_.emplace_back();
        filings_.push_back(0);
    }
    SequenceId id = (next_serial_++ << 32) | slot;
    Entry& e = entries_[slot];
    e.id = id;
    e.owner = owner;
    e.name = std::move(name);
    e.handle = h;
    e.dead = false;
    link(slot);
    ++live_;
    ++depth_;
    resume(slot);
    --depth_;
    sweep();
    return id;
}

// Puts the sequence where its wait is looked at.
void Scheduler::file(std::uint32_t slot) {
    const Entry& e = entries_[slot];
    const Wait& w = e.handle.promise().wait;
    Filed f{e.id, slot, ++filings_[slot]};
    auto later = [](const Timed& a, const Timed& b) { return a.until > b.until; };
    switch (w.kind) {
        case WaitKind::Seconds:
            scaled_.push_back({w.until, f});
            std::push_heap(scaled_.begin(), scaled_.end(), later);
            break;
        case WaitKind::UnscaledSeconds:
            unscaled_.push_back({w.until, f});
            std::push_heap(unscaled_.begin(), unscaled_.end(), later);
            break;
        case WaitKind::NextFrame:
            next_frame_.push_back(f);
            break;
        case WaitKind::EndOfFrame:
            end_of_frame_.push_back(f);
            break;
        case WaitKind::Until:
            until_.push_back(f);
            break;
        case WaitKind::None:
            asap_.push_back(f);
            break;
    }
}

void Scheduler::resume(std::uint32_t slot) {
    Sequence::Handle h = entries_[slot].handle;
    SequenceId id = entries_[slot].id;
    h.promise().wait = {};
    h.resume();
    // Entries may have been added meanwhile; this one stays, since sweeping waits for the
    // pass to end.
    if (entries_[slot].id != id || entries_[slot].dead) return;
    if (h.done()) {
        kill(slot);
        return;
    }
    file(slot);
}

void Scheduler::kill(std::uint32_t slot) {
    Entry& e = entries_[slot];
    if (e.dead) return;
    e.dead = true;
    ++filings_[slot];
    doomed_.push_back(slot);
}

void Scheduler::stop(SequenceId id) {
    if (std::uint32_t slot = slot_of(id); slot != kNone) kill(slot);
    sweep();
}

void Scheduler::stop(Component* owner, std::string_view name) {
    auto it = owners_.find(owner);
    if (it == owners_.end()) return;
    for (std::uint32_t s = it->second; s != kNone; s = entries_[s].next)
        if (entries_[s].name == name) kill(s);
    sweep();
}

void Scheduler::stop_all(Component* owner) {
    auto it = owners_.find(owner);
    if (it == owners_.end()) return;
    for (std::uint32_t s = it->second; s != kNone; s = entries_[s].next) kill(s);
    sweep();
}

bool Scheduler::running(const Component* owner, std::string_view name) const {
    auto it = owners_.find(owner);
    if (it == owners_.end()) return false;
    for (std::uint32_t s = it->second; s != kNone; s = entries_[s].next)
        if (!entries_[s].dead && entries_[s].name == name) return true;
    return false;
}

bool Scheduler::running(SequenceId id) const {
    std::uint32_t slot = slot_of(id);
    return slot != kNone && !entries_[slot].dead;
}

// Frame durations are floats, so sums of them land a hair off; a wait ends within 10 us.
void Scheduler::take_due(std::vector<Timed>& heap, double now) {
    auto later = [](const Timed& a, const Timed& b) { return a.until > b.until; };
    while (!heap.empty() && now >= heap.front().until - 1e-5) {
        std::pop_heap(heap.begin(), heap.end(), later);
        if (current(heap.back().at)) due_.push_back(heap.back().at);
        heap.pop_back();
    }
}

void Scheduler::resume_ready() {
    ++depth_;
    // Only sequences waiting when the pass began, in the order they were started; ones
    // started or waiting anew during it wait a frame.
    due_.clear();
    take_due(scaled_, time_.time);
    take_due(unscaled_, time_.unscaled_time);
    std::size_t kept = 0;
    for (const Filed& f : next_frame_) {
        if (!current(f)) continue;
        if (time_.frame > entries_[f.slot].handle.promise().wait.frame)
            due_.push_back(f);
        else
            next_frame_[kept++] = f;
    }
    next_frame_.resize(kept);
    for (const Filed& f : asap_)
        if (current(f)) due_.push_back(f);
    asap_.clear();
    for (const Filed& f : until_)
        if (current(f)) due_.push_back(f);
    until_.clear();
    if (due_.size() > 1)
        std::sort(due_.begin(), due_.end(),
                  [](const Filed& a, const Filed& b) { return a.id < b.id; });
    std::vector<Filed> due;
    due.swap(due_);
    for (const Filed& f : due) {
        if (!current(f)) continue;
        const Wait& w = entries_[f.slot].handle.promise().wait;
        // A condition is asked when its turn comes, after the sequences started before it ran.
        if (w.kind == WaitKind::Until && w.ready && !w.ready()) {
            if (current(f)) until_.push_back(f);
            continue;
        }
        if (current(f)) resume(f.slot);
    }
    due.clear();
    if (due_.empty()) due_.swap(due);
    --depth_;
    sweep();
}

void Scheduler::resume_end_of_frame() {
    if (end_of_frame_.empty()) return;
    ++depth_;
    std::vector<Filed> due;
    due.swap(end_of_frame_);
    std::sort(due.begin(), due.end(), [](const Filed& a, const Filed& b) { return a.id < b.id; });
    for (const Filed& f : due)
        if (current(f)) resume(f.slot);
    --depth_;
    sweep();
}

void Scheduler::sweep() {
    if (depth_ > 0 || doomed_.empty()) return;
    std::vector<Sequence::Handle> handles;
    std::vector<std::uint32_t> doomed;
    doomed.swap(doomed_);
    for (std::uint32_t slot : doomed) {
        Entry& e = entries_[slot];
        unlink(slot);
        handles.push_back(e.handle);
        e = Entry{};
        free_.push_back(slot);
        --live_;
    }
    // Heaps and lists let go of what is no longer current when they grow mostly stale.
    auto prune = [this](std::vector<Timed>& heap) {
        if (heap.size() < 64 || heap.size() < 2 * live_) return;
        std::erase_if(heap, [this](const Timed& t) { return !current(t.at); });
        std::make_heap(heap.begin(), heap.end(),
                       [](const Timed& a, const Timed& b) { return a.until > b.until; });
    };
    prune(scaled_);
    prune(unscaled_);
    // Destroying a frame may run destructors that stop other sequences; do it last.
    for (auto h : handles) h.destroy();
}

}  // namespace engine
