#include "engine/Sequence.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <new>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Log.hpp"
#include "engine/Scheduler.hpp"
#include "engine/Time.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define CURBSIDE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CURBSIDE_ASAN 1
#endif
#endif
#ifdef CURBSIDE_ASAN
#include <sanitizer/asan_interface.h>
#define CURBSIDE_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define CURBSIDE_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define CURBSIDE_POISON(p, n) ((void)(p), (void)(n))
#define CURBSIDE_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace engine {

namespace {

// The frames of timed sequences. A game starts and ends sequences all the time and a city
// keeps thousands waiting, each frame a small block. Frames are rounded up to whole cache
// lines and those of one size share a free list, so the frame ended last is the next one
// handed out, still in the cache. They are cut from large chunks, which from 2 MiB on the
// system may back with huge pages: a resume pass over thousands of frames then does not
// walk the page tables for each. Chunks stay for the life of the process (a scene that had
// many sequences leaves its frames free for the next one). Sequences live on the game's
// thread only. In a sanitized build free frames and unused chunk space are poisoned, so a
// frame used after its sequence ended is still reported.
class FramePool {
  public:
    static constexpr std::size_t kLine = 64;
    static constexpr std::size_t kClasses = 16;  // frames up to 1 KiB; larger ones go to new
    static constexpr std::size_t kLargeChunk = std::size_t{2} << 20;

    static FramePool& instance() {
        // Never destroyed: frames of sequences ended by static destructors come back late.
        static FramePool* pool = new FramePool;
        return *pool;
    }

    void* take(std::size_t size) {
        const std::size_t c = size_class(size);
        if (c >= kClasses) return ::operator new(size);
        if (Free* f = free_[c]) {
            CURBSIDE_UNPOISON(f, sizeof(Free));
            free_[c] = f->next;
            CURBSIDE_UNPOISON(f, size);
            return f;
        }
        const std::size_t bytes = (c + 1) * kLine;
        if (static_cast<std::size_t>(end_ - next_) < bytes) grow();
        void* p = next_;
        next_ += bytes;
        CURBSIDE_UNPOISON(p, size);
        return p;
    }

    void give(void* p, std::size_t size) noexcept {
        const std::size_t c = size_class(size);
        if (c >= kClasses) {
            ::operator delete(p);
            return;
        }
        CURBSIDE_POISON(p, size);
        CURBSIDE_UNPOISON(p, sizeof(Free));
        auto* f = static_cast<Free*>(p);
        f->next = free_[c];
        free_[c] = f;
        CURBSIDE_POISON(p, sizeof(Free));
    }

  private:
    struct Free {
        Free* next;
    };
    static std::size_t size_class(std::size_t size) { return (size + kLine - 1) / kLine - 1; }

    // Chunks double from 64 KiB (a few sequences cost little) up to 2 MiB.
    void grow() {
        char* chunk;
        if (chunk_size_ >= kLargeChunk) {
            chunk = static_cast<char*>(std::aligned_alloc(kLargeChunk, chunk_size_));
            if (!chunk) throw std::bad_alloc();
            madvise(chunk, chunk_size_, MADV_HUGEPAGE);
        } else {
            chunk = static_cast<char*>(::operator new (chunk_size_, std::align_val_t{kLine}));
        }
        chunks_.push_back(chunk);
        CURBSIDE_POISON(chunk, chunk_size_);
        next_ = chunk;
        end_ = chunk + chunk_size_;
        chunk_size_ = std::min(chunk_size_ * 2, kLargeChunk);
    }

    Free* free_[kClasses] = {};
    char* next_ = nullptr;
    char* end_ = nullptr;
    std::size_t chunk_size_ = 64 * 1024;
    std::vector<char*> chunks_;  // all of them, for the leak checker to see
};

}  // namespace

void* Sequence::promise_type::operator new(std::size_t size) {
    return FramePool::instance().take(size);
}

void Sequence::promise_type::operator delete(void* frame, std::size_t size) noexcept {
    FramePool::instance().give(frame, size);
}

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
    Wait& w = p.wait;
    w.kind = kind;
    w.until = 0;
    w.frame = 0;
    w.ready.reset(ready);  // takes the predicate over, or drops the one of the last wait
    ready = nullptr;
    if (!p.scheduler) return;
    const Time& t = p.scheduler->time();
    if (kind == WaitKind::Seconds) w.until = t.time + amount;
    if (kind == WaitKind::UnscaledSeconds) w.until = t.unscaled_time + amount;
    if (kind == WaitKind::NextFrame) w.frame = t.frame;
}

WaitAwaitable seconds(double s) { return {WaitKind::Seconds, s, nullptr}; }
WaitAwaitable unscaled_seconds(double s) { return {WaitKind::UnscaledSeconds, s, nullptr}; }
WaitAwaitable next_frame() { return {WaitKind::NextFrame, 0, nullptr}; }
WaitAwaitable end_of_frame() { return {WaitKind::EndOfFrame, 0, nullptr}; }
WaitAwaitable until_ready(std::function<bool()>* ready) { return {WaitKind::Until, 0, ready}; }

void* large_pages_allocate(std::size_t bytes) {
    constexpr std::size_t kHuge = std::size_t{2} << 20;
    if (bytes < kHuge) return ::operator new(bytes);
    const std::size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
    void* p = std::aligned_alloc(kHuge, rounded);
    if (!p) throw std::bad_alloc();
    madvise(p, rounded, MADV_HUGEPAGE);
    return p;
}

void large_pages_free(void* p, std::size_t bytes) noexcept {
    if (bytes < (std::size_t{2} << 20))
        ::operator delete(p);
    else
        std::free(p);
}

Scheduler::~Scheduler() {
    for (auto& e : entries_)
        if (e.serial && e.handle) e.handle.destroy();
}

// Ids rise with every start, so they tell the order sequences were started in; the low half
// is the entry's slot.
std::uint32_t Scheduler::slot_of(SequenceId id) const {
    auto slot = static_cast<std::uint32_t>(id & 0xffffffffu);
    if (slot >= entries_.size() || entries_[slot].serial == 0 ||
        entries_[slot].serial != static_cast<std::uint32_t>(id >> 32))
        return kNone;
    return slot;
}

bool Scheduler::current(const Filed& f) const {
    if (f.slot >= entries_.size()) return false;
    const Entry& e = entries_[f.slot];
    return e.serial == f.serial && e.filing == f.filing;
}

std::uint32_t& Scheduler::first_of(Component* owner) { return owner->first_sequence_; }

void Scheduler::link(std::uint32_t slot) {
    Details& d = details_[slot];
    if (!d.owner) return;
    std::uint32_t& first = first_of(d.owner);
    d.next = first;
    if (first != kNone) details_[first].prev = slot;
    first = slot;
}

void Scheduler::unlink(std::uint32_t slot) {
    Details& d = details_[slot];
    if (!d.owner) return;
    if (d.next != kNone) details_[d.next].prev = d.prev;
    if (d.prev != kNone)
        details_[d.prev].next = d.next;
    else
        first_of(d.owner) = d.next;
    d.prev = d.next = kNone;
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
        details_.emplace_back();
    }
    // 0 marks a free slot, so serials skip it when they wrap.
    if (next_serial_ == 0) next_serial_ = 1;
    const std::uint32_t serial = next_serial_++;
    Entry& e = entries_[slot];
    e.serial = serial;
    e.filing &= ~kDead;
    e.handle = h;
    Details& d = details_[slot];
    d.owner = owner;
    d.name = std::move(name);
    link(slot);
    ++live_;
    ++depth_;
    resume(slot);
    --depth_;
    sweep();
    return (SequenceId{serial} << 32) | slot;
}

// Puts the sequence where its wait is looked at.
void Scheduler::file(std::uint32_t slot) {
    Entry& e = entries_[slot];
    const Wait& w = e.handle.promise().wait;
    Filed f{e.serial, slot, ++e.filing};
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
    const std::uint32_t serial = entries_[slot].serial;
    // A sequence that stops at anything but one of our waits resumes in the next pass.
    Wait& w = h.promise().wait;
    w.kind = WaitKind::None;
    w.ready.reset();
    h.resume();
    // Entries may have been added meanwhile; this one stays, since sweeping waits for the
    // pass to end.
    if (entries_[slot].serial != serial || dead(slot)) return;
    if (h.done()) {
        kill(slot);
        return;
    }
    file(slot);
}

void Scheduler::kill(std::uint32_t slot) {
    Entry& e = entries_[slot];
    if (e.filing & kDead) return;
    e.filing = (e.filing + 1) | kDead;
    doomed_.push_back(slot);
}

void Scheduler::stop(SequenceId id) {
    if (std::uint32_t slot = slot_of(id); slot != kNone) kill(slot);
    sweep();
}

void Scheduler::stop(Component* owner, std::string_view name) {
    if (!owner) return;
    for (std::uint32_t s = first_of(owner); s != kNone; s = details_[s].next)
        if (details_[s].name == name) kill(s);
    sweep();
}

void Scheduler::stop_all(Component* owner) {
    if (!owner) return;
    for (std::uint32_t s = first_of(owner); s != kNone; s = details_[s].next) kill(s);
    sweep();
}

bool Scheduler::running(const Component* owner, std::string_view name) const {
    if (!owner) return false;
    for (std::uint32_t s = owner->first_sequence_; s != kNone; s = details_[s].next)
        if (!dead(s) && details_[s].name == name) return true;
    return false;
}

bool Scheduler::running(SequenceId id) const {
    std::uint32_t slot = slot_of(id);
    return slot != kNone && !dead(slot);
}

// Frame durations are floats, so sums of them land a hair off; a wait ends within 10 us.
constexpr double kEndTolerance = 1e-5;

void Scheduler::Wheel::add(double end, const Filed& f) {
    // A wait of NaN seconds never ends, as one of infinitely many.
    place({std::isnan(end) ? HUGE_VAL : end - kEndTolerance, f});
    ++size_;
}

void Scheduler::Wheel::place(const Timed& t) {
    const double position = t.end * kFine;
    const std::int64_t second = second_of(cursor_);
    if (!(position < static_cast<double>((second + kCoarse) * kFine))) {
        later_.push_back(t);
        std::push_heap(later_.begin(), later_.end(),
                       [](const Timed& a, const Timed& b) { return a.end > b.end; });
        return;
    }
    if (fine_.empty()) {
        fine_.resize(kFine);
        coarse_.resize(kCoarse);
    }
    // A wait that has ended already is found in the slot the clock is in.
    const double floor = std::floor(position);
    const std::int64_t at =
        floor < static_cast<double>(cursor_) ? cursor_ : static_cast<std::int64_t>(floor);
    Slot& into = second_of(at) == second ? fine(at) : coarse(second_of(at));
    if (into.capacity() == 0 && !spare_.empty()) {
        into = std::move(spare_.back());
        spare_.pop_back();
    }
    into.push_back(t);
    // Filings go to a few hundred slots in turn: ask for a line the next ones in this slot
    // write, so it is there by then.
    if (into.size() + 8 <= into.capacity()) __builtin_prefetch(into.data() + into.size() + 7, 1);
}

// A coarse slot is emptied once in 256 seconds: its storage goes to the next slot that
// fills, rather than each of them keeping room for the busiest second it ever held.
void Scheduler::Wheel::recycle(Slot& s) {
    if (s.capacity() == 0) return;
    s.clear();
    if (spare_.size() < kSpares) spare_.push_back(std::move(s));
    s = Slot();
}

void Scheduler::Wheel::take_all(Slot& s, std::vector<Filed>& out) {
    for (const Timed& t : s) out.push_back(t.at);
    size_ -= s.size();
    s.clear();
}

void Scheduler::Wheel::take_all_coarse(Slot& s, std::vector<Filed>& out) {
    take_all(s, out);
    recycle(s);
}

void Scheduler::Wheel::take_due(double now, std::vector<Filed>& out) {
    const double position = std::min(now * kFine, 1e18);
    const bool moved = position >= static_cast<double>(cursor_ + 1);
    const std::int64_t target = moved ? static_cast<std::int64_t>(std::floor(position)) : cursor_;
    if (size_ == 0) {
        cursor_ = target;
        return;
    }
    if (moved && !fine_.empty()) {
        // Every wait in a slot the clock has left has ended.
        const std::int64_t from = second_of(cursor_), to = second_of(target);
        const std::int64_t fine_end = to == from ? target : (from + 1) * kFine;
        for (std::int64_t n = cursor_; n < fine_end; ++n) take_all(fine(n), out);
        // The coarse ring holds the seconds after `from` up to kCoarse - 1 ahead.
        const std::int64_t reach = from + kCoarse - 1;
        for (std::int64_t sec = from + 1; sec < to && sec <= reach; ++sec)
            take_all_coarse(coarse(sec), out);
        if (to > from && to <= reach) {
            // The second the clock is in now: its waits go to the fine slots, those of the
            // slots already left straight out.
            Slot& entered = coarse(to);
            for (const Timed& t : entered) {
                const auto at = static_cast<std::int64_t>(std::floor(t.end * kFine));
                if (at < target) {
                    out.push_back(t.at);
                    --size_;
                } else {
                    fine(at).push_back(t);
                }
            }
            recycle(entered);
        }
    }
    cursor_ = target;
    const auto later = [](const Timed& a, const Timed& b) { return a.end > b.end; };
    const double reach = static_cast<double>((second_of(cursor_) + kCoarse) * kFine) / kFine;
    while (!later_.empty() && later_.front().end < reach) {
        std::pop_heap(later_.begin(), later_.end(), later);
        const Timed t = later_.back();
        later_.pop_back();
        place(t);
    }
    if (fine_.empty()) return;
    auto& here = fine(cursor_);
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
// How far ahead a resume pass asks for entries and frames (further was slower).
constexpr std::size_t kEntriesAhead = 8, kFramesAhead = 4;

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
                  [](const Filed& a, const Filed& b) { return a.serial < b.serial; });
    std::vector<Filed> due;
    due.swap(due_);
    for (std::size_t i = 0; i < due.size(); ++i) {
        // Many due sequences lie all over memory: ask for the next ones' entries and frames
        // while this one runs.
        if (i + kEntriesAhead < due.size())
            __builtin_prefetch(&entries_[due[i + kEntriesAhead].slot]);
        if (i + kFramesAhead < due.size()) {
            if (auto ahead = entries_[due[i + kFramesAhead].slot].handle) {
                // The promise and the sequence's own variables: two cache lines.
                __builtin_prefetch(ahead.address());
                __builtin_prefetch(static_cast<char*>(ahead.address()) + 64);
            }
        }
        const Filed& f = due[i];
        if (!current(f)) continue;
        const Wait& w = entries_[f.slot].handle.promise().wait;
        // A condition is asked when its turn comes, after the sequences started before it ran.
        if (w.kind == WaitKind::Until && w.ready && !(*w.ready)()) {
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
    std::sort(due.begin(), due.end(),
              [](const Filed& a, const Filed& b) { return a.serial < b.serial; });
    for (const Filed& f : due)
        if (current(f)) resume(f.slot);
    --depth_;
    sweep();
}

void Scheduler::sweep() {
    if (depth_ > 0 || doomed_.empty()) return;
    // The lists' storage is lent out and given back, so a stop does not allocate; a sweep
    // started by a destructor below finds them empty and makes its own.
    std::vector<Sequence::Handle> handles;
    handles.swap(spare_handles_);
    std::vector<std::uint32_t> doomed;
    doomed.swap(doomed_);
    doomed_.swap(spare_doomed_);
    for (std::uint32_t slot : doomed) {
        Entry& e = entries_[slot];
        unlink(slot);
        handles.push_back(e.handle);
        e.serial = 0;
        e.handle = {};
        details_[slot] = Details{};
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
    handles.clear();
    if (spare_handles_.capacity() < handles.capacity()) spare_handles_.swap(handles);
    doomed.clear();
    if (spare_doomed_.capacity() < doomed.capacity()) spare_doomed_.swap(doomed);
}

}  // namespace engine
