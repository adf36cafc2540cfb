/*
 * A tap on a colour goes through boysatinal, which stores the number as "boya" and paints the
 * shown vehicle without charging. on_frame copies "boya" back into sayi, and BuySetColor sells
 * whatever sayi then holds, so a frame has to run between the tap and the purchase.
 */
#include "garage/ColorPicker.hpp"

#include "core/T_Money.hpp"
#include "engine/Runtime.hpp"
#include "garage/ColorLoader.hpp"

void ColorPicker::on_frame() {
    sayi = store().get_int("boya");
    log().info("sayi seçildi" + std::to_string(sayi));
}

void ColorPicker::boysatinal(int boyano) {
    engine::set_active(buy, true);
    store().set_int("boya", boyano);
    store().flush();
    paint_shown_vehicle(boyano);
}

void ColorPicker::BuySetColor() {
    std::string key = "TruckColor" + std::to_string(store().get_int("TruckID"));
    int coins = store().get_int("Coins");
    // Exactly 1500 coins are enough and leave 0; 1499 are refused.
    if (coins >= kPaintPrice) {
        store().set_int("Coins", T_Money::add_wrapping(coins, -kPaintPrice));
        // The coins were changed in the store directly, so the wallet, if there is one, is asked
        // to update its display.
        if (auto* wallet = T_Money::instance.get()) wallet->UpdateDisplay();
        store().set_int(key, sayi);
        paint_shown_vehicle(sayi);
        return;
    }
    // A refused purchase takes nothing away: the paint the vehicle already has (paid for
    // earlier) stays saved and goes back on in place of the preview.
    engine::set_active(parayok, true);
    paint_shown_vehicle(store().get_int(key));
}

// Reaches the material through the ColorLoader under the object tagged "Player". A number outside
// the palette is logged and leaves the colour as it is.
void ColorPicker::paint_shown_vehicle(int n) {
    auto* vehicle = runtime().find_with_tag("Player");
    auto* loader = vehicle ? vehicle->get_in_children<ColorLoader>() : nullptr;
    if (!loader || !loader->mat) return;
    if (n < 0 || n >= static_cast<int>(Colors.size())) {
        log().error("No paint number " + std::to_string(n) + " in the garage palette of " +
                    std::to_string(Colors.size()) + " colours");
        return;
    }
    loader->mat->color = Colors[n];
}

void ColorPicker::describe(engine::Schema<ColorPicker>& s) {
    s.field("parayok", &ColorPicker::parayok)
        .field("Colors", &ColorPicker::Colors)
        .field("buy", &ColorPicker::buy)
        .field("sayi", &ColorPicker::sayi)
        .handler("boysatinal", &ColorPicker::boysatinal)
        .handler("BuySetColor", &ColorPicker::BuySetColor);
}
CURBSIDE_COMPONENT(ColorPicker)
