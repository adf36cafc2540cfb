// The shape of the avatar and flag grids: a tap on picture n lights its highlight alone among
// the grid's pictures and saves n as the player's choice, on disk at once. What differs is
// the count, the log text and the key: a small traits struct per grid.
#pragma once
#include <string>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Log.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Store.hpp"

template <class Traits>
class PictureGrid : public engine::Component {
  public:
    // The highlight of each picture button, by picture number.
    std::vector<engine::ObjectRef> avatar;

    void avatarsec(int avatarno) {
        // A button bound to a number the grid does not have chooses nothing.
        if (avatarno < 0 || avatarno >= Traits::count) {
            log().error(std::string(type().name) + ": no picture number " +
                        std::to_string(avatarno) + " (0 to " + std::to_string(Traits::count - 1) +
                        "); the choice stays as it was");
            return;
        }
        for (int i = 0; i < Traits::count; ++i) {
            set_highlight(i, false);
            set_highlight(avatarno, true);
        }
        log().info(std::string(Traits::log_text) + std::to_string(avatarno));
        store().set_int(Traits::key, avatarno);
        store().flush();
    }

    template <class Self>
    static void describe(engine::Schema<Self>& s) {
        s.field("avatar", static_cast<std::vector<engine::ObjectRef> Self::*>(&PictureGrid::avatar))
            .handler("avatarsec", static_cast<void (Self::*)(int)>(&PictureGrid::avatarsec));
    }

  private:
    // A list shorter than the grid leaves the missing highlights out.
    void set_highlight(int i, bool on) {
        if (i < static_cast<int>(avatar.size())) engine::set_active(avatar[i], on);
    }
};
