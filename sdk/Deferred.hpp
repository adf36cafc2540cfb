// Callbacks that an outside-service stand-in owes the game, run from the runtime's service
// step (once a frame, on the main thread), never from inside the call that caused them.
#pragma once
#include <functional>
#include <utility>
#include <vector>

namespace sdk {

class Deferred {
  public:
    void post(std::function<void()> f) { queue_.push_back(std::move(f)); }
    // Runs what was posted before this call; what those post runs in the next call.
    void run() {
        auto now = std::move(queue_);
        queue_.clear();
        for (auto& f : now) f();
    }
    bool empty() const { return queue_.empty(); }

  private:
    std::vector<std::function<void()>> queue_;
};

}  // namespace sdk
