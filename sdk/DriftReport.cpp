/*
 * Reports a vehicle's slide to its drift manager; the caller's flag is updated even when there is
 * none.
 */
#include "sdk/DriftReport.hpp"

namespace sdk {

void report_slide(DriftReport* manager, bool& sliding, bool now_sliding, float speed_kmh) {
    if (manager) {
        manager->isDriftingTemp = sliding;
        manager->speed = speed_kmh;
    }
    sliding = now_sliding;
    if (!manager) return;
    if (sliding)
        manager->StartDrfit();
    else
        manager->StopDrift();
}

}  // namespace sdk
