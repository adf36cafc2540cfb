#include "engine/Sequence.hpp"

#include <algorithm>
#include <cmath>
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
    if (f.slot >= entries_.size()) return false;
    const Entry& e = entries_[f.slot];
    return e.id == f.id && !e.dead && e.filing == f.filing;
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
    Entry& e = entries_[slot];
    const Wait& w = e.handle.promise().wait;
    Filed f{e.id, slot, ++e.filing};
    switch (w.kind) {
        case WaitKind::Seconds:
            scaled_.add(w.until, f);
            break;
        case WaitKind::UnscaledSeconds:
            unscaled_.add(w.until, f);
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
    ++e.filing;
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
constexpr double kEndTolerance = 1e-5;

void Scheduler::Wheel::add(double end, const Filed& f) {
    // A wait of NaN seconds never ends, as one of infinitely many.
    place({std::isnan(end) ? HUGE_VAL : end - kEndTolerance, f});
    ++size_;
}

void Scheduler::Wheel::place(const Timed& t) {
    const double position = t.end * kPerSecond;
    if (!(position < static_cast<double>(cursor_ + kSlots))) {
        later_.push_back(t);
        std::push_heap(later_.begin(), later_.end(),
                       [](const Timed& a, const Timed& b) { return a.end > b.end; });
        return;
    }
    if (ring_.empty()) ring_.resize(kSlots);
    // A wait that has ended already is found in the slot the clock is in.
    const double floor = std::floor(position);
    slot(floor < static_cast<double>(cursor_) ? cursor_ : static_cast<std::int64_t>(floor))
        .push_back(t);
}

void Scheduler::Wheel::take_due(double now, std::vector<Filed>& out) {
    const double position = std::min(now * kPerSecond, 1e18);
    const bool moved = position >= static_cast<double>(cursor_ + 1);
    const std::int64_t target = moved ? static_cast<std::int64_t>(std::floor(position)) : cursor_;
    if (size_ == 0) {
        cursor_ = target;
        return;
    }
    if (moved && !ring_.empty()) {
        // Every wait in a slot the clock has left has ended.
        const std::int64_t passed = std::min(target - cursor_, kSlots);
        for (std::int64_t n = cursor_; n < cursor_ + passed; ++n) {
            auto& left = slot(n);
            for (const Timed& t : left) out.push_back(t.at);
            size_ -= left.size();
            left.clear();
        }
    }
    cursor_ = target;
    const auto later = [](const Timed& a, const Timed& b) { return a.end > b.end; };
    const double reach = static_cast<double>(cursor_ + kSlots) / kPerSecond;
    while (!later_.empty() && later_.front().end < reach) {
        std::pop_heap(later_.begin(), later_.end(), later);
        const Timed t = later_.back();
        later_.pop_back();
        place(t);
    }
    if (ring_.empty()) return;
    auto& here = slot(cursor_);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < here.size(); ++i) {
        if (here[i].end <= now)
            out.push_back(here[i].at);
        else
            here[kept++] = here[i];
    }
    size_ -= here.size() - kept;
    here.resize(kept);
}

void Scheduler::resume_ready() {
    ++depth_;
    // Only sequences waiting when the pass began, in the order they were started; ones
    // started or waiting anew during it wait a frame.
    due_.clear();
    scaled_.take_due(time_.time, due_);
    unscaled_.take_due(time_.unscaled_time, due_);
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
    for (std::size_t i = 0; i < due.size(); ++i) {
        // Many due sequences lie all over memory: ask for the next ones' entries and frames
        // while this one runs.
        if (i + 8 < due.size()) __builtin_prefetch(&entries_[due[i + 8].slot]);
        if (i + 4 < due.size()) {
            if (auto ahead = entries_[due[i + 4].slot].handle) __builtin_prefetch(ahead.address());
        }
        const Filed& f = due[i];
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
        const std::uint32_t filing = e.filing;
        e = Entry{};
        e.filing = filing;
        free_.push_back(slot);
        --live_;
    }
    // The wheels let go of what is no longer current when they grow mostly stale.
    for (Wheel* wheel : {&scaled_, &unscaled_}) {
        if (wheel->size() >= 64 && wheel->size() >= 2 * live_)
            wheel->prune([this](const Filed& f) { return current(f); });
    }
    // Destroying a frame may run destructors that stop other sequences; do it last.
    for (auto h : handles) h.destroy();
}

}  // namespace engine
