/*
 * Runs the review flow with the player in place of a store. Managers pass requests and launches to
 * one shared library, which queues the end of each operation for step() to run. A launch stays
 * open in launch_ until answer() is called, by a button of the prompt or by the scenario's "review
 * answer". The last part installs the library as a service with its step and adds the scenario
 * commands.
 */
#include "sdk/Review.hpp"

#include <nlohmann/json.hpp>

#include "engine/Extensions.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scenario.hpp"
#include "sdk/Panels.hpp"
#include "sdk/ScenarioReadings.hpp"
#include "sdk/UserData.hpp"

namespace sdk {

// Holds the library weakly, so a manager the game keeps does not keep the library alive. Once the
// library is gone, calls still return an operation, never null.
class LocalReview::Manager final : public ReviewManager {
  public:
    explicit Manager(std::weak_ptr<LocalReview> lib) : lib_(std::move(lib)) {}
    std::shared_ptr<ReviewOperation> request_review_flow() override {
        auto l = lib_.lock();
        return l ? l->request() : ended(ReviewErrorCode::ErrorRequestingFlow);
    }
    std::shared_ptr<ReviewOperation> launch_review_flow(const PlayReviewInfo& info) override {
        auto l = lib_.lock();
        return l ? l->launch(info) : ended(ReviewErrorCode::ErrorLaunchingFlow);
    }

  private:
    // Done on return, unlike the library's own operations: with the library gone no step would end
    // it, and the game would wait forever.
    static std::shared_ptr<ReviewOperation> ended(ReviewErrorCode e) {
        auto op = std::make_shared<ReviewOperation>();
        op->is_done = true;
        op->error = e;
        return op;
    }
    std::weak_ptr<LocalReview> lib_;
};

LocalReview::LocalReview(engine::Runtime& rt, std::string answer_file)
    : rt_(rt), file_(std::move(answer_file)) {}

std::shared_ptr<ReviewManager> LocalReview::create_manager() {
    ++managers_;
    return std::make_shared<Manager>(weak_from_this());
}

std::shared_ptr<ReviewOperation> LocalReview::request() {
    ++requests_;
    auto op = std::make_shared<ReviewOperation>();
    // The answer is taken now, not when the operation ends, so scripted answers go to requests in
    // the order they were made.
    auto code = request_answer();
    // A failing request uses up an id too: if the second of three requests fails, the others get 1
    // and 3.
    int id = next_info_++;
    // The closure shares ownership of the operation, so it can end even if the caller has dropped
    // it.
    deferred_.post([op, code, id] {
        op->error = code;
        if (code == ReviewErrorCode::NoError) op->result = PlayReviewInfo{id};
        op->is_done = true;
    });
    return op;
}

std::shared_ptr<ReviewOperation> LocalReview::launch(const PlayReviewInfo&) {
    ++launches_;
    auto op = std::make_shared<ReviewOperation>();
    // One prompt at a time: a second launch ends at once, as the store shows no second one.
    if (launch_) {
        deferred_.post([op] { op->is_done = true; });
        return op;
    }
    // Set before the panel is built; from here prompting() is true and further launches open no
    // panel.
    launch_ = op;
    auto& panel = make_panel(rt_, "ReviewPrompt", "Enjoying Curbside? Rate it!");
    // The buttons belong to the runtime's panel and may outlive the library, so they hold it
    // weakly and do nothing once it is gone.
    std::weak_ptr<LocalReview> weak = weak_from_this();
    for (int stars = 1; stars <= 5; ++stars)
        add_button(panel, "Star" + std::to_string(stars), std::to_string(stars), [weak, stars] {
            if (auto l = weak.lock()) l->answer(stars);
        });
    add_button(panel, "NotNow", "Not now", [weak] {
        if (auto l = weak.lock()) l->answer(0);
    });
    return op;
}

// "Not now" is recorded like any other answer: 0 goes into answers_ and, with a file set, adds the
// line {"stars":0}.
bool LocalReview::answer(int stars) {
    if (!launch_) return false;
    answers_.push_back(stars);
    if (!file_.empty()) {
        nlohmann::json j{{"stars", stars}};
        append_line(file_, j.dump(), rt_.log());
    }
    for (const auto& root : rt_.roots())
        if (root->name == "ReviewPrompt") rt_.destroy(root.get());
    // The slot is free before the operation ends, so a launch made before the next step opens a
    // new prompt.
    auto op = std::move(launch_);
    launch_.reset();
    deferred_.post([op] { op->is_done = true; });
    return true;
}

}  // namespace sdk

// --- scenario commands: docs/services.md -------------------------------------------------
namespace {

using Args = std::vector<std::string>;

// Null when the service is missing or is the plain LocalReview of a game run; the commands then
// report that instead of acting.
sdk::ScriptedReview* scripted(engine::ScenarioRunner& r) {
    return dynamic_cast<sdk::ScriptedReview*>(r.runtime().service<sdk::Review>());
}

std::string review_command(engine::ScenarioRunner& r, const Args& a) {
    const char* usage =
        "usage: review request ok|error-requesting|error-launching|no-play-store, review "
        "answer 0..5";
    auto* rv = scripted(r);
    if (!rv) return "no scripted review library";
    if (a.size() == 2 && a[0] == "request") {
        using C = sdk::ReviewErrorCode;
        C c;
        if (a[1] == "ok")
            c = C::NoError;
        else if (a[1] == "error-requesting")
            c = C::ErrorRequestingFlow;
        else if (a[1] == "error-launching")
            c = C::ErrorLaunchingFlow;
        else if (a[1] == "no-play-store")
            c = C::PlayStoreNotFound;
        else
            return usage;
        // Queued, not applied at once: after "ok" and then "no-play-store", the first request
        // succeeds and the second fails.
        rv->next_requests.push_back(c);
        return {};
    }
    // Exactly one digit is accepted, so "05" and "6" both give the usage text.
    if (a.size() == 2 && a[0] == "answer" && a[1].size() == 1 && a[1][0] >= '0' && a[1][0] <= '5')
        return rv->answer(a[1][0] - '0') ? "" : "no review prompt is showing";
    return usage;
}

std::string expect_review(engine::ScenarioRunner& r, const Args& a) {
    const char* usage =
        "usage: expect review managers|requests|launches N, expect review prompt true|false, "
        "expect review answers \"S1 S2 ...\"|none";
    auto* rv = scripted(r);
    if (!rv) return "no scripted review library";
    auto count = [](int n) { return std::to_string(n); };
    return sdk::expect_reading("review", a, usage,
                               {{"managers", [&] { return count(rv->managers()); }},
                                {"requests", [&] { return count(rv->requests()); }},
                                {"launches", [&] { return count(rv->launches()); }},
                                {"prompt", [&] { return sdk::word(rv->prompting()); }},
                                {"answers", [&] {
                                     // Answers 5, 0 and 3 read as "5 0 3". The scenario must pass
                                     // them as one argument, since expect_reading takes exactly
                                     // two.
                                     std::string found;
                                     for (int s : rv->answers())
                                         found += (found.empty() ? "" : " ") + std::to_string(s);
                                     return found.empty() ? std::string("none") : found;
                                 }}});
}

// The library must be made by make_shared: weak_from_this() gives managers and buttons an empty
// pointer otherwise.
void install(engine::Runtime& rt, engine::RunMode mode) {
    std::shared_ptr<sdk::LocalReview> rv;
    if (mode == engine::RunMode::Game)
        rv = std::make_shared<sdk::LocalReview>(
            rt, sdk::user_data_file(rt.app(), "review.file", "review.jsonl"));
    else
        rv = std::make_shared<sdk::ScriptedReview>(rt);
    rt.set_service<sdk::Review>(rv);
    rt.add_service_step([rv] { rv->step(); });
}

void commands(engine::ScenarioRunner& runner) {
    runner.add_command("review", review_command);
    runner.add_command("expect review", expect_review, true);
}

// Nothing reads this value; initialising it is what registers the extension.
[[maybe_unused]] const bool registered = engine::register_extension({"review", install, commands});

}  // namespace
