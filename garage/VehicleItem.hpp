// The vehicle-side shape shared by the seven item kinds: a vehicle template carries every
// variant of a kind as scene objects and shows one. On start it puts on the choice saved
// for its vehicle number; in the garage the selection components put on what is tapped.
//
// Most kinds keep one list of variants and show exactly one of them. The rims keep eleven
// sets (Ring_0 .. Ring_10, each the objects of one set, e.g. one per wheel) and switch a set
// at a time; putting rims on hides every set first, so each wheel shows exactly one set
// whatever was previewed before.
#pragma once
#include <string>
#include <type_traits>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Schema.hpp"
#include "engine/Store.hpp"
#include "garage/ItemType.hpp"

struct VariantList {
    std::vector<engine::ObjectRef> variants;
};

struct RimSets {
    std::vector<engine::ObjectRef> Ring_0, Ring_1, Ring_2, Ring_3, Ring_4, Ring_5, Ring_6, Ring_7,
        Ring_8, Ring_9, Ring_10;
    using List = std::vector<engine::ObjectRef> RimSets::*;
    static constexpr List sets[kRimSets] = {&RimSets::Ring_0, &RimSets::Ring_1, &RimSets::Ring_2,
                                            &RimSets::Ring_3, &RimSets::Ring_4, &RimSets::Ring_5,
                                            &RimSets::Ring_6, &RimSets::Ring_7, &RimSets::Ring_8,
                                            &RimSets::Ring_9, &RimSets::Ring_10};
};

template <ItemType K>
class VehicleItem : public engine::Component,
                    public std::conditional_t<K == ItemType::Ring, RimSets, VariantList> {
  public:
    static constexpr ItemType kind = K;
    static constexpr bool rims = K == ItemType::Ring;

    int carID = 0;  // the vehicle number of this template

    // Shows one variant. A kind with one list hides every variant first, then gives variant
    // id the state; rims set every object of set id to the state and touch no other set.
    void Set(int id, bool state) {
        if constexpr (rims) {
            if (id < 0 || id >= kRimSets) return;
            for (const auto& o : this->*RimSets::sets[id]) engine::set_active(o, state);
        } else {
            for (const auto& o : this->variants) engine::set_active(o, false);
            if (id >= 0 && id < static_cast<int>(this->variants.size()))
                engine::set_active(this->variants[id], state);
        }
    }

    // Puts item id on the vehicle, the way both the start step and the garage do it.
    void PutOn(int id) {
        if constexpr (rims)
            for (int set = 0; set < kRimSets; ++set) Set(set, false);
        Set(id, true);
    }

    int saved_choice() const { return store().get_int(choice_key(carID, K)); }

    void on_start() override { PutOn(saved_choice()); }

    template <class Self>
    static void describe(engine::Schema<Self>& s) {
        using List = std::vector<engine::ObjectRef> Self::*;
        s.field("carID", static_cast<int Self::*>(&VehicleItem::carID));
        if constexpr (rims) {
            for (int set = 0; set < kRimSets; ++set)
                s.field(std::string(item_kind(K).variants) + std::to_string(set),
                        static_cast<List>(RimSets::sets[set]));
        } else {
            s.field(std::string(item_kind(K).variants), static_cast<List>(&VariantList::variants));
        }
    }
};
