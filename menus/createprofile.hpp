// The name page of the profile creation; shape in NamePage.hpp.
#pragma once
#include "menus/NamePage.hpp"

class createprofile final : public NamePage {
  public:
    // Saves the name and stays on the page.
    void save() { save_name(); }
    static void describe(engine::Schema<createprofile>& s);
};
