/*
 * Runs the review flow as a sequence that waits for two asynchronous operations in turn, first the
 * request and then the launch, which needs the request's result.
 */
#include "monetisation/playreview.hpp"

#include "engine/Runtime.hpp"

void playreview::describe(engine::Schema<playreview>& s) {
    s.handler("StartReview", &playreview::StartReview);
}

void playreview::StartReview() { start_sequence("StartTheReview", StartTheReview()); }

engine::Sequence playreview::StartTheReview() {
    auto* library = runtime().service<sdk::Review>();
    if (!library) co_return;
    // Each press has its own manager; the field shows the latest.
    auto manager = library->create_manager();
    _reviewManager = manager;
    auto request = manager->request_review_flow();
    // The predicate holds its own reference to the request, whose is_done it polls.
    auto requested = [request] { return request->is_done; };
    co_await engine::until(requested);
    // The result is dereferenced below, so a request that finished without one must stop here too.
    if (request->error != sdk::ReviewErrorCode::NoError || !request->result) co_return;
    auto launch = manager->launch_review_flow(*request->result);
    auto launched = [launch] { return launch->is_done; };
    co_await engine::until(launched);
}

CURBSIDE_COMPONENT(playreview)
