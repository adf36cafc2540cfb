// A diagnostic: adds two numbers every frame and writes the sum to the log on start and when
// its button is pressed.
#pragma once
#include "engine/Component.hpp"
#include "engine/Schema.hpp"

class tests : public engine::Component {
  public:
    float sayi1 = 10;
    float sayi2 = 5;
    float sonuc = 0;  // their sum

    void on_start() override;
    void on_frame() override;
    void butonadi();
    static void describe(engine::Schema<tests>& s);
};
