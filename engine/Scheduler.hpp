// Runs the timed sequences of every component (see Sequence.hpp for the rules).
//
// Waits in seconds sit in timer wheels keyed by the time they end, so a frame looks only at
// the sequences whose waits are over; next-frame, end-of-frame and as-soon-as-possible waits have
// lists of their own, and waits on a condition are asked once a frame. A sequence id finds
// its entry at once, and each component's sequences are linked together from the component,
// so stopping them never looks at anybody else's.
#pragma once
#include <algorithm>
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Sequence.hpp"

namespace engine {

class Component;
class Log;
struct Time;

// Memory for large arrays read at random (the entries of a million sequences): from 2 MiB
// on, aligned and marked so that the system may back them with huge pages, which spares a
// page-table walk on most reads.
void* large_pages_allocate(std::size_t bytes);
void large_pages_free(void* p, std::size_t bytes) noexcept;
template <class T>
struct LargePages {
    using value_type = T;
    LargePages() = default;
    template <class U>
    LargePages(const LargePages<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(large_pages_allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { large_pages_free(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const LargePages<U>&) const {
        return true;
    }
};

class Scheduler {
  public:
    Scheduler(const Time& time, Log& log) : time_(time), log_(log) {}
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Runs the sequence at once up to its first wait; 0 when it was empty.
    SequenceId start(Component* owner, std::string name, Sequence seq);
    void stop(SequenceId id);
    void stop(Component* owner, std::string_view name);
    void stop_all(Component* owner);
    bool running(const Component* owner, std::string_view name) const;
    bool running(SequenceId id) const;
    // Sequences started and not ended yet.
    std::size_t pending() const { return live_; }

    // The resume pass after the frame steps; then the end-of-frame pass.
    void resume_ready();
    void resume_end_of_frame();

    const Time& time() const { return time_; }
    Log& log() { return log_; }

  private:
    static constexpr std::uint32_t kNone = ~std::uint32_t{0};
    static constexpr std::uint32_t kDead = 1u << 31;  // in Entry::filing
    // What a resume pass reads of every sequence; the rest is in Details, apart.
    struct Entry {
        std::uint32_t serial = 0;  // the high half of the id; 0: a free slot
        // Rises with every filing and stays when the slot is reused; kDead once stopped.
        std::uint32_t filing = 0;
        Sequence::Handle handle;
    };
    struct Details {
        Component* owner = nullptr;
        std::uint32_t prev = kNone, next = kNone;  // the owner's other sequences
        std::string name;
    };
    // A filed wait; stale once its slot holds another sequence or the same one waits anew.
    struct Filed {
        std::uint32_t serial;
        std::uint32_t slot;
        std::uint32_t filing;
    };

    // Waits in seconds by the time they end (less the tolerance of a wait's end), in slots
    // 1/64 s wide. The slots of the second the clock is in are kept one by one; the next
    // 255 seconds a slot each, taken apart into the fine slots when the clock enters that
    // second; later waits in a heap, moving into the wheel as the clock comes near. Filing
    // appends to one of a few hundred slots, whose ends stay in the cache; a pass takes the
    // slots the clock has left whole and looks through the one it is in, so a frame in which
    // nothing ends looks at one slot.
    class Wheel {
      public:
        void add(double end, const Filed& f);
        // Appends the waits that ended by now, stale ones included.
        void take_due(double now, std::vector<Filed>& out);
        std::size_t size() const { return size_; }
        // Drops every wait for which current() is false.
        template <class Current>
        void prune(Current current);

      private:
        static constexpr std::int64_t kFine = 64;     // slots a second, the fine ring
        static constexpr std::int64_t kCoarse = 256;  // seconds in the coarse ring, a power of two
        struct Timed {
            double end;
            Filed at;
        };
        using Slot = std::vector<Timed>;
        static std::int64_t second_of(std::int64_t slot) { return slot >> 6; }
        Slot& fine(std::int64_t slot) { return fine_[slot & (kFine - 1)]; }
        Slot& coarse(std::int64_t second) { return coarse_[second & (kCoarse - 1)]; }
        static constexpr std::size_t kSpares = 4;
        void place(const Timed& t);
        void take_all(Slot& s, std::vector<Filed>& out);
        void take_all_coarse(Slot& s, std::vector<Filed>& out);
        void recycle(Slot& s);
        std::vector<Slot> fine_, coarse_;  // made at the first wait
        std::vector<Slot> spare_;          // storage of emptied coarse slots
        std::int64_t cursor_ = 0;          // the slot the clock was in at the last pass
        std::vector<Timed> later_;         // a heap, soonest end first
        std::size_t size_ = 0;
    };

    std::uint32_t slot_of(SequenceId id) const;
    bool current(const Filed& f) const;
    bool dead(std::uint32_t slot) const { return entries_[slot].filing & kDead; }
    void file(std::uint32_t slot);
    void resume(std::uint32_t slot);
    void kill(std::uint32_t slot);
    void sweep();
    void link(std::uint32_t slot);
    void unlink(std::uint32_t slot);
    static std::uint32_t& first_of(Component* owner);

    const Time& time_;
    Log& log_;
    std::vector<Entry, LargePages<Entry>> entries_;
    std::vector<Details> details_;
    std::vector<std::uint32_t> free_;
    std::vector<std::uint32_t> doomed_;
    std::vector<std::uint32_t> spare_doomed_;
    std::vector<Sequence::Handle> spare_handles_;
    Wheel scaled_, unscaled_;
    std::vector<Filed> next_frame_, asap_, until_, end_of_frame_;
    std::vector<Filed> due_;
    std::uint32_t next_serial_ = 1;
    std::size_t live_ = 0;
    int depth_ = 0;  // resume passes in progress; dead entries are swept after the last
};

template <class Current>
void Scheduler::Wheel::prune(Current current) {
    auto stale = [&current](const Timed& t) { return !current(t.at); };
    size_ = 0;
    for (auto* ring : {&fine_, &coarse_}) {
        for (auto& s : *ring) {
            std::erase_if(s, stale);
            size_ += s.size();
        }
    }
    std::erase_if(later_, stale);
    std::make_heap(later_.begin(), later_.end(),
                   [](const Timed& a, const Timed& b) { return a.end > b.end; });
    size_ += later_.size();
}

}  // namespace engine
