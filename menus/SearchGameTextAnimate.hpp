// A text with animated dots: the scene's text followed by DotCount full stops, DotCount
// being driven by an animation.
#pragma once
#include <string>

#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"

class SearchGameTextAnimate : public engine::Component {
  public:
    int DotCount = 0;
    std::string _initialString;  // the text as the scene gives it, kept on start

    void on_start() override;
    void on_frame() override;
    static void describe(engine::Schema<SearchGameTextAnimate>& s);

  private:
    engine::Ref<engine::Text> _text;  // the text on this object
};
