/*
 * Keeps one addressed object that a toggle creates or releases. Two members hold the state:
 * isLoading covers the time between request and result, and obj tells whether there is something
 * to release. Creation runs as a sequence over several frames, while release happens within the
 * press.
 */
#include "flow/sceneload.hpp"

#include "engine/Runtime.hpp"
#include "sdk/Addressables.hpp"

engine::Ref<sceneload> sceneload::Instance;

void sceneload::on_start() { toggle(); }

void sceneload::OnButtonClicked() { toggle(); }

void sceneload::startcoro() { start_sequence("instantiate", instantiate()); }

void sceneload::toggle() {
    // Must come before the obj test: during creation obj is still empty, so a second press would
    // otherwise start another creation.
    if (isLoading) {
        log().error("Loading operation currently in progress.");
        return;
    }
    if (!obj) {
        startcoro();
        return;
    }
    if (auto* assets = runtime().service<sdk::Addressables>()) assets->release_instance(obj.get());
    obj = {};
}

engine::Sequence sceneload::instantiate() {
    auto* assets = runtime().service<sdk::Addressables>();
    if (!assets) {
        log().error("sceneload: no asset system to create '" + reference.name + "' with");
        co_return;
    }
    // Set before the wait, so that presses arriving while the sequence is suspended are refused.
    isLoading = true;
    auto handle = assets->instantiate_async(reference, nullptr, false, true);
    co_await sdk::wait_for(handle);
    // If the result is none, obj stays empty and the next press tries the creation again.
    obj = handle->result;
    isLoading = false;
}

void sceneload::describe(engine::Schema<sceneload>& s) {
    s.field("reference", &sceneload::reference)
        .field("isLoading", &sceneload::isLoading)
        .field("obj", &sceneload::obj)
        .handler("OnButtonClicked", &sceneload::OnButtonClicked)
        .handler("startcoro", &sceneload::startcoro);
}

CURBSIDE_COMPONENT(sceneload)
