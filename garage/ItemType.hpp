// The seven kinds of customisation item a vehicle can wear, and the one table of what
// differs between them. Everything else about a kind (how its variants are shown on a
// vehicle, how the garage offers and sells them) is written once, in VehicleItem.hpp,
// ItemSelection.hpp and T_Shop.hpp.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Schema.hpp"

// The values are fixed: scenes may write a kind by its value as well as by its name.
enum class ItemType { Ring = 0, Horn = 1, Guard = 2, Roof = 3, Exhaust = 4, skin = 5, sofor = 6 };

struct ItemKind {
    ItemType type;
    std::string_view name;          // the ItemType member, as scenes write it
    std::string_view word;          // saved keys: car + word + item, car + word + "ID"
    std::string_view variants;      // vehicle-side list of variants ("Ring_" + set for rims)
    std::string_view vehicleField;  // selection component's link to the vehicle-side one
    std::string_view select;        // selection component's button handler
    std::string_view prices, locks, priceTexts;  // T_Shop's lists for the kind
};

// Vehicle side: T_Rings, T_Horn, T_Guard, T_Roof, T_Exhaust, T_Skin, T_Sofor.
// Garage side:  T_RingSelection, T_HornSelection, ..., T_SoforSelection.
// The rims alone switch whole sets of objects (one per wheel), eleven of them.
// clang-format off
inline constexpr std::array<ItemKind, 7> kItemKinds{{
    // type             name       word       variants    vehicleField select          prices          locks           price texts
    {ItemType::Ring,    "Ring",    "Ring",    "Ring_",    "rings",     "SelectRing",    "ringPrice",    "ringLocks",    "ringPriceTexts"},
    {ItemType::Horn,    "Horn",    "Horn",    "Horns",    "horns",     "SelectHorn",    "hornPrice",    "hornLocks",    "hornPriceTexts"},
    {ItemType::Guard,   "Guard",   "Guard",   "Guards",   "guards",    "SelectGuard",   "guardPrice",   "guardLocks",   "guardPriceTexts"},
    {ItemType::Roof,    "Roof",    "Roof",    "Roofs",    "roofs",     "SelectRoof",    "roofPrice",    "roofLocks",    "roofPriceTexts"},
    {ItemType::Exhaust, "Exhaust", "Exhaust", "Exhausts", "exhausts",  "SelectExhaust", "exhaustPrice", "exhaustLocks", "exhaustPriceTexts"},
    {ItemType::skin,    "skin",    "Skin",    "Skins",    "skins",     "SelectSkin",    "skinPrice",    "skinLocks",    "skinPriceTexts"},
    {ItemType::sofor,   "sofor",   "Sofor",   "Sofors",   "sofors",    "SelectSofor",   "soforPrice",   "soforLocks",   "soforPriceTexts"},
}};
// clang-format on

// Number of rim sets a vehicle can carry (Ring_0 .. Ring_10).
inline constexpr int kRimSets = 11;

constexpr const ItemKind& item_kind(ItemType t) { return kItemKinds[static_cast<int>(t)]; }
std::optional<ItemType> item_type_named(std::string_view name);

// "2Skin1": vehicle 2 owns skin 1 when this key holds 3.
std::string ownership_key(int car, ItemType t, int item);
// "2SkinID": the skin fitted to vehicle 2.
std::string choice_key(int car, ItemType t);

// Scenes write an item kind by its member name ("skin") or its value (5).
template <>
struct engine::FieldTraits<ItemType> {
    static std::string name() { return "ItemType"; }
    static std::optional<std::string> check(const json& j, const LoadContext&);
    static ItemType read(const json& j, const LoadContext&);
    static std::string text(const ItemType& v) { return std::string(item_kind(v).name); }
    static void refs(const ItemType&, std::vector<SceneObject*>&) {}
};
