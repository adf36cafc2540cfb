/*
 * Keeps the text found on start and rebuilds the shown text from it every frame.
 */
#include "menus/SearchGameTextAnimate.hpp"

#include <algorithm>

#include "engine/Runtime.hpp"

void SearchGameTextAnimate::on_start() {
    _text = engine::Ref<engine::Text>(object().get<engine::Text>());
    if (auto* t = _text.get()) _initialString = t->text;
}

void SearchGameTextAnimate::on_frame() {
    auto* t = _text.get();
    if (!t) return;
    // Starting from the kept text stops the dots piling up: "Search" with DotCount 3 reads
    // "Search...". A negative count becomes 0, since the cast to size_t would turn it into a huge
    // length.
    t->text = _initialString + std::string(static_cast<std::size_t>(std::max(DotCount, 0)), '.');
}

void SearchGameTextAnimate::describe(engine::Schema<SearchGameTextAnimate>& s) {
    s.field("DotCount", &SearchGameTextAnimate::DotCount)
        .field("_initialString", &SearchGameTextAnimate::_initialString);
}
CURBSIDE_COMPONENT(SearchGameTextAnimate)
