// Runs the timed sequences of every component (see Sequence.hpp for the rules).
//
// Waits in seconds sit in timer wheels keyed by the time they end, so a frame looks only at
// the sequences whose waits are over; next-frame, end-of-frame and as-soon-as-possible waits have
// lists of their own, and waits on a condition are asked once a frame. A sequence id finds
// its entry at once, and each component's sequences are linked together, so stopping them
// never looks at anybody else's.
#pragma once
#include <algorithm>
#include <coroutine>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Sequence.hpp"

namespace engine {

class Component;
class Log;
struct Time;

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
    // The fields a resume pass reads for every sequence come first.
    struct Entry {
        SequenceId id = 0;         // 0: a free slot
        std::uint32_t filing = 0;  // rises with every filing, and stays when the slot is reused
        bool dead = false;
        Sequence::Handle handle;
        Component* owner = nullptr;
        std::uint32_t prev = kNone, next = kNone;  // the owner's other sequences
        std::string name;
    };
    // A filed wait; stale once its slot holds another sequence or the same one waits anew.
    struct Filed {
        SequenceId id;
        std::uint32_t slot;
        std::uint32_t filing;
    };

    // Waits in seconds by the time they end (less the tolerance of a wait's end). A ring of
    // slots 1/64 s wide reaches 128 s ahead of the slot the clock is in: filing appends to a
    // slot, a pass takes the slots the clock has left whole and looks through the one it is
    // in. Waits that end later than the ring reaches wait in a heap and move into the ring as
    // the clock comes near. A frame in which nothing ends looks at one slot.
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
        static constexpr std::int64_t kSlots = 8192;  // a power of two
        static constexpr double kPerSecond = 64;      // slots a second
        struct Timed {
            double end;
            Filed at;
        };
        std::vector<Timed>& slot(std::int64_t number) { return ring_[number & (kSlots - 1)]; }
        void place(const Timed& t);
        std::vector<std::vector<Timed>> ring_;  // made at the first wait
        std::int64_t cursor_ = 0;               // the slot the clock was in at the last pass
        std::vector<Timed> later_;              // a heap, soonest end first
        std::size_t size_ = 0;
    };

    std::uint32_t slot_of(SequenceId id) const;
    bool current(const Filed& f) const;
    void file(std::uint32_t slot);
    void resume(std::uint32_t slot);
    void kill(std::uint32_t slot);
    void sweep();
    void link(std::uint32_t slot);
    void unlink(std::uint32_t slot);

    const Time& time_;
    Log& log_;
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> free_;
    std::vector<std::uint32_t> doomed_;
    std::unordered_map<const Component*, std::uint32_t> owners_;  // first sequence of each
    Wheel scaled_, unscaled_;
    std::vector<Filed> next_frame_, asap_, until_, end_of_frame_;
    std::vector<Filed> due_;
    std::uint64_t next_serial_ = 1;
    std::size_t live_ = 0;
    int depth_ = 0;  // resume passes in progress; dead entries are swept after the last
};

template <class Current>
void Scheduler::Wheel::prune(Current current) {
    auto stale = [&current](const Timed& t) { return !current(t.at); };
    for (auto& s : ring_) std::erase_if(s, stale);
    std::erase_if(later_, stale);
    std::make_heap(later_.begin(), later_.end(),
                   [](const Timed& a, const Timed& b) { return a.end > b.end; });
    size_ = later_.size();
    for (const auto& s : ring_) size_ += s.size();
}

}  // namespace engine
