// The page that renames an existing profile; shape in NamePage.hpp.
#pragma once
#include "menus/NamePage.hpp"

class nameiki final : public NamePage {
  public:
    static void describe(engine::Schema<nameiki>& s) { describe_page(s); }
};
