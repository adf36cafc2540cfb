// The menu's rate-us button: asks the review library for a review flow and launches it.
// A request that fails ends the sequence silently; the launch's outcome is not looked at.
#pragma once
#include <memory>

#include "engine/Component.hpp"
#include "engine/Schema.hpp"
#include "sdk/Review.hpp"

class playreview : public engine::Component {
  public:
    std::shared_ptr<sdk::ReviewManager> _reviewManager;  // the last request's manager

    void StartReview();
    engine::Sequence StartTheReview();
    static void describe(engine::Schema<playreview>& s);
};
