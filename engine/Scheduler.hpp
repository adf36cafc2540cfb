// Runs the timed sequences of every component (see Sequence.hpp for the rules).
#pragma once
#include <coroutine>
#include <string>
#include <string_view>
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

    SequenceId start(Component* owner, std::string name, Sequence seq);
    void stop(SequenceId id);
    void stop(Component* owner, std::string_view name);
    void stop_all(Component* owner);
    bool running(const Component* owner, std::string_view name) const;
    bool running(SequenceId id) const;

    // The resume pass after the frame steps; then the end-of-frame pass.
    void resume_ready();
    void resume_end_of_frame();

    const Time& time() const { return time_; }
    Log& log() { return log_; }

  private:
    struct Entry {
        SequenceId id;
        Component* owner;
        std::string name;
        Sequence::Handle handle;
        bool dead = false;
    };
    void resume(SequenceId id);
    void sweep();
    bool ready(const Entry& e) const;

    const Time& time_;
    Log& log_;
    std::vector<Entry> entries_;
    SequenceId next_id_ = 1;
    int depth_ = 0;  // resume passes in progress; dead entries are swept after the last
};

}  // namespace engine
