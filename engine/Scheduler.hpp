// Runs the timed sequences of every component (see Sequence.hpp for the rules).
//
// Waits in seconds sit in heaps keyed by the time they end, so a frame looks only at the
// sequences whose waits are over; next-frame, end-of-frame and as-soon-as-possible waits have
// lists of their own, and waits on a condition are asked once a frame. A sequence id finds
// its entry at once, and each component's sequences are linked together, so stopping them
// never looks at anybody else's.
#pragma once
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
    struct Entry {
        SequenceId id = 0;  // 0: a free slot
        Component* owner = nullptr;
        std::string name;
        Sequence::Handle handle;
        bool dead = false;
        std::uint32_t prev = kNone, next = kNone;  // the owner's other sequences
    };
    // A filed wait; stale once its slot holds another sequence or the same one waits anew.
    struct Filed {
        SequenceId id;
        std::uint32_t slot;
        std::uint32_t filing;
    };
    struct Timed {
        double until;
        Filed at;
    };

    std::uint32_t slot_of(SequenceId id) const;
    bool current(const Filed& f) const;
    void file(std::uint32_t slot);
    void resume(std::uint32_t slot);
    void kill(std::uint32_t slot);
    void sweep();
    void link(std::uint32_t slot);
    void unlink(std::uint32_t slot);
    void take_due(std::vector<Timed>& heap, double now);

    const Time& time_;
    Log& log_;
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> filings_;  // per slot: rises with every filing
    std::vector<std::uint32_t> free_;
    std::vector<std::uint32_t> doomed_;
    std::unordered_map<const Component*, std::uint32_t> owners_;  // first sequence of each
    std::vector<Timed> scaled_, unscaled_;                        // heaps, soonest end first
    std::vector<Filed> next_frame_, asap_, until_, end_of_frame_;
    std::vector<Filed> due_;
    std::uint64_t next_serial_ = 1;
    std::size_t live_ = 0;
    int depth_ = 0;  // resume passes in progress; dead entries are swept after the last
};

}  // namespace engine
