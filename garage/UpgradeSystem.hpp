// The garage's upgrade menu: engine, speed and brake of the selected vehicle, each from
// level 0 up to `maxUpgradeLevel`, one level per purchase at the price of the next level.
// Levels are saved per vehicle as "Engine" + n, "Speed" + n and "Brake" + n.
#pragma once
#include <vector>

#include "engine/Component.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"

class T_Money;

class UpgradeSystem : public engine::Component {
  public:
    int tEngine = 0, tSpeed = 0, tBrake = 0;  // levels of the vehicle loaded last
    int maxUpgradeLevel = 10;
    engine::Ref<engine::Text> EngineTXT, SpeedTXT, BrakeTXT;
    std::vector<int> enginePrice, speedPrice, brakePrice;  // entry L buys level L + 1
    engine::Ref<engine::Text> enginePriceText, speedPriceText, brakePriceText;
    engine::Ref<engine::AudioSource> boxSound;
    engine::ObjectRef Shop;
    engine::Ref<T_Money> tMoney;
    engine::ObjectRef upgradeMenu;
    engine::ObjectRef controlls;

    void on_start() override;
    void LoadUpgrade();
    void EngineUpgrade();
    void SpeedUpgrade();
    void BrakeUpgrade();
    void OpenUpgrade();
    void ToggleUpgradeMenu(engine::ObjectRef target);
    static void describe(engine::Schema<UpgradeSystem>& s);

    // What differs between the three tracks.
    struct Track {
        const char* word;  // saved key: word + vehicle number
        int UpgradeSystem::*level;
        engine::Ref<engine::Text> UpgradeSystem::*levelText;
        std::vector<int> UpgradeSystem::*prices;
        engine::Ref<engine::Text> UpgradeSystem::*priceText;
    };

  private:
    void upgrade(const Track& t);
    void show_level(const Track& t);
    void show_price(const Track& t);
};
