#include "engine/Input.hpp"

namespace engine {

void Input::begin_frame() {
    down_.clear();
    up_.clear();
    for (const auto& k : next_down_) {
        if (held_.insert(k).second) down_.insert(k);
    }
    for (const auto& k : next_up_) {
        if (held_.erase(k)) up_.insert(k);
    }
    next_down_.clear();
    next_up_.clear();
}

}  // namespace engine
