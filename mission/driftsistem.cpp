/*
 * Pays saved drift points out as coins when the panel starts, then reveals six objects in a timed
 * sequence. on_start does all the store reads and writes and fills both texts before the sequence
 * begins. birinci() then runs on over later frames and touches only the revealed objects and the
 * sound.
 */
#include "mission/driftsistem.hpp"

#include <cmath>

#include "core/T_Money.hpp"
#include "engine/Runtime.hpp"

void driftsistem::describe(engine::Schema<driftsistem>& s) {
    s.field("totalDriftScore", &driftsistem::totalDriftScore)
        .field("totalDriftScoreislem", &driftsistem::totalDriftScoreislem)
        .field("yeniskor", &driftsistem::yeniskor)
        .field("totalMoneyKey", &driftsistem::totalMoneyKey)
        .field("totalMoneyText", &driftsistem::totalMoneyText)
        .field("totaldrift", &driftsistem::totaldrift)
        .field("totalMoney", &driftsistem::totalMoney)
        .field("bir", &driftsistem::bir)
        .field("birbir", &driftsistem::birbir)
        .field("iki", &driftsistem::iki)
        .field("ikiiki", &driftsistem::ikiiki)
        .field("uc", &driftsistem::uc)
        .field("ucuc", &driftsistem::ucuc)
        .field("sistem", &driftsistem::sistem)
        .field("ses", &driftsistem::ses);
}
CURBSIDE_COMPONENT(driftsistem)

void driftsistem::on_start() {
    // Read before the payout, so the field keeps the old balance.
    totalMoney = store().get_int(totalMoneyKey);
    int points = store().get_int("TotalScores");
    totalDriftScore = static_cast<float>(points);
    // The fraction is dropped: 1000 points give 666 coins.
    totalDriftScoreislem = std::trunc(points / 1.5f);
    int coins = static_cast<int>(totalDriftScoreislem);
    store().set_int(totalMoneyKey, T_Money::add_wrapping(store().get_int(totalMoneyKey), coins));
    log().info(engine::number_text(totalDriftScore));
    // Despite its name, totalMoneyText shows the points; the coins go to totaldrift.
    if (auto* t = totalMoneyText.get()) t->text = engine::number_text(totalDriftScore);
    if (auto* t = totaldrift.get()) t->text = engine::number_text(totalDriftScoreislem);
    // Replaces the amount of an earlier result instead of adding to it.
    store().set_int("drift", coins);
    // A second addition of its own: with "Coins" as totalMoneyKey the wallet gets them twice.
    store().set_int("Coins", T_Money::add_wrapping(store().get_int("Coins"), coins));
    start_sequence("birinci", birinci());
}

void driftsistem::play_sound() {
    if (auto* a = ses.get()) a->play();
}

// Each wait starts after the step before it, so the pieces appear about 0.5, 1, 1.5, 2, 2.5 and 3
// seconds after the start.
engine::Sequence driftsistem::birinci() {
    co_await engine::seconds(0.5);
    engine::set_active(bir, true);
    play_sound();
    co_await engine::seconds(0.5);
    play_sound();
    engine::set_active(birbir, true);
    co_await engine::seconds(0.5);
    engine::set_active(iki, true);
    play_sound();
    co_await engine::seconds(0.5);
    engine::set_active(ikiiki, true);
    play_sound();
    co_await engine::seconds(0.5);
    engine::set_active(uc, true);
    play_sound();
    co_await engine::seconds(0.5);
    engine::set_active(ucuc, true);
}
