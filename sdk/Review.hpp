// The in-app review library as the game sees it: a review manager that requests a review
// flow (ending with review information or an error code) and launches it. The operations
// end in a later frame; the game waits for them in a timed sequence.
//
// What ships (LocalReview) asks the player itself: launching shows a panel "ReviewPrompt"
// with the buttons "Star1" to "Star5" and "NotNow" at the roots of the loaded scene; the
// launch ends when the player has answered. Answers are appended to the library's own file,
// "review.file" (a setting), else review.jsonl under the user's data folder. Scenarios get
// ScriptedReview, whose request answers the scenario sets.
#pragma once
#include <memory>
#include <optional>
#include <vector>

#include "sdk/Deferred.hpp"

namespace engine {
class Runtime;
}

namespace sdk {

enum class ReviewErrorCode {
    NoError = 0,
    ErrorRequestingFlow = 1,
    ErrorLaunchingFlow = 2,
    PlayStoreNotFound = 3,
};

struct PlayReviewInfo {
    int id = 0;
};

// An operation under way: done once it has ended.
struct ReviewOperation {
    bool is_done = false;
    ReviewErrorCode error = ReviewErrorCode::NoError;
    std::optional<PlayReviewInfo> result;  // a request's review information
};

class ReviewManager {
  public:
    virtual ~ReviewManager() = default;
    virtual std::shared_ptr<ReviewOperation> request_review_flow() = 0;
    virtual std::shared_ptr<ReviewOperation> launch_review_flow(const PlayReviewInfo& info) = 0;
};

class Review {
  public:
    virtual ~Review() = default;
    virtual std::shared_ptr<ReviewManager> create_manager() = 0;
};

class LocalReview : public Review, public std::enable_shared_from_this<LocalReview> {
  public:
    // answer_file empty: answers are kept in memory only.
    LocalReview(engine::Runtime& rt, std::string answer_file);
    std::shared_ptr<ReviewManager> create_manager() override;

    // Once a frame: operations due end.
    void step() { deferred_.run(); }
    // The player's answer on the prompt in front: 1 to 5 stars, 0 "not now". False when no
    // prompt is in front.
    bool answer(int stars);

    // --- what a tester reads ---
    int managers() const { return managers_; }
    int requests() const { return requests_; }
    int launches() const { return launches_; }
    bool prompting() const { return bool(launch_); }
    const std::vector<int>& answers() const { return answers_; }

  protected:
    // How the next request ends.
    virtual ReviewErrorCode request_answer() { return ReviewErrorCode::NoError; }

  private:
    class Manager;
    std::shared_ptr<ReviewOperation> request();
    std::shared_ptr<ReviewOperation> launch(const PlayReviewInfo& info);

    engine::Runtime& rt_;
    std::string file_;
    Deferred deferred_;
    std::shared_ptr<ReviewOperation> launch_;  // the launch waiting for the player
    std::vector<int> answers_;
    int managers_ = 0, requests_ = 0, launches_ = 0, next_info_ = 1;
};

class ScriptedReview final : public LocalReview {
  public:
    explicit ScriptedReview(engine::Runtime& rt) : LocalReview(rt, "") {}
    // The next requests end so, in order; then with no error.
    std::vector<ReviewErrorCode> next_requests;

  protected:
    ReviewErrorCode request_answer() override {
        if (next_requests.empty()) return ReviewErrorCode::NoError;
        auto c = next_requests.front();
        next_requests.erase(next_requests.begin());
        return c;
    }
};

}  // namespace sdk
