/*
 * Cuts the system clock's time since its epoch to whole seconds.
 */
#include "sdk/RewardClock.hpp"

#include <chrono>

namespace sdk {

std::int64_t SystemRewardClock::now() const {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace sdk
