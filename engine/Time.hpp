#pragma once
#include <cstdint>

namespace engine {

// Game time as components read it. Scaled values stop when time_scale is 0.
struct Time {
    double time = 0;            // scaled seconds since the runtime started
    float delta = 0;            // scaled duration of this frame
    double unscaled_time = 0;   // seconds since start, ignoring the time scale
    float unscaled_delta = 0;   // this frame's duration, ignoring the time scale
    std::int64_t frame = 0;     // frames run so far, this one included
    float time_scale = 1;       // global; survives scene loads
    float fixed_delta = 0.02f;  // the physics step
};

}  // namespace engine
