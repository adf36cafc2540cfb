// The shape of the two name pages (createprofile, nameiki): the name typed in their field is
// saved as the player's name and written to disk at once. An empty name is a name too.
#pragma once
#include <string>

#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Runtime.hpp"
#include "engine/Schema.hpp"
#include "engine/Store.hpp"
#include "engine/Widgets.hpp"

class NamePage : public engine::Component {
  public:
    engine::Ref<engine::InputField> name;

    // Back to the menu, with the name saved.
    void save2() {
        runtime().load_scene("giris");
        save_name();
    }

  protected:
    void save_name() {
        auto* field = name.get();
        store().set_string("name", field ? field->text : std::string());
        store().flush();
    }

    template <class Self>
    static void describe_page(engine::Schema<Self>& s) {
        s.field("name", static_cast<engine::Ref<engine::InputField> Self::*>(&NamePage::name))
            .handler("save2", static_cast<void (Self::*)()>(&NamePage::save2));
    }
};
