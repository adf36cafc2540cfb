/*
 * Builds the store's key names from item kinds and reads item kinds out of scene data, with the
 * kItemKinds table behind both.
 */
#include "garage/ItemType.hpp"

std::optional<ItemType> item_type_named(std::string_view name) {
    for (const auto& k : kItemKinds)
        if (k.name == name) return k.type;
    return std::nullopt;
}

std::string ownership_key(int car, ItemType t, int item) {
    return std::to_string(car) + std::string(item_kind(t).word) + std::to_string(item);
}

// The key takes the table's word, not its name: ItemType::skin on vehicle 2 gives "2SkinID",
// although scenes write "skin".
std::string choice_key(int car, ItemType t) {
    return std::to_string(car) + std::string(item_kind(t).word) + "ID";
}

std::optional<std::string> engine::FieldTraits<ItemType>::check(const json& j, const LoadContext&) {
    if (j.is_string() && item_type_named(j.get<std::string>())) return std::nullopt;
    if (j.is_number_integer() && j.get<long long>() >= 0 &&
        j.get<long long>() < static_cast<long long>(kItemKinds.size()))
        return std::nullopt;
    return "expected an item kind (Ring, Horn, Guard, Roof, Exhaust, skin, sofor or 0 to 6), "
           "found " +
           engine::json_excerpt(j);
}

// Expects a value that check has accepted: a number is cast without a range test, and an unknown
// name becomes Ring.
ItemType engine::FieldTraits<ItemType>::read(const json& j, const LoadContext&) {
    if (j.is_string()) return item_type_named(j.get<std::string>()).value_or(ItemType::Ring);
    return static_cast<ItemType>(j.get<int>());
}
