// The save file as the player's tools see it: where it lives, and the text form used by
// the save inspection and editing commands.
#pragma once
#include <ostream>
#include <string>
#include <string_view>

#include "engine/Store.hpp"

namespace engine {

// The save file's path: $CURBSIDE_SAVE if set, else $XDG_DATA_HOME/curbside/save.db, else
// $HOME/.local/share/curbside/save.db. Creates nothing; Store::open makes the folder.
std::string default_save_path();

// Writes one "TYPE KEY VALUE" line per key, sorted by key. TYPE is int, float or string;
// floats are in their shortest form that reads back exactly. Backslashes and control
// characters are escaped (\\, \n, \r, \t, \xHH) so every entry stays on one line; in keys
// a space is escaped as \x20 too, so the first two spaces always end TYPE and KEY.
void save_dump(const Store& store, std::ostream& out);

// Writes one value given as text: type is int, float or string; an int must be a 32-bit
// integer, a float a finite number, the key non-empty. On a bad argument nothing is
// written and error names the problem. The caller flushes.
// Reads one value given as text, by the same rules as save_set, without writing it.
bool parse_save_value(std::string_view type, std::string_view key, std::string_view value,
                      StoreValue& out, std::string& error);

bool save_set(Store& store, std::string_view type, std::string_view key, std::string_view value,
              std::string& error);

}  // namespace engine
