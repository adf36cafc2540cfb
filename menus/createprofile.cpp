/*
 * Adds its own "save" handler to the field and handler that describe_page registers.
 */
#include "menus/createprofile.hpp"

void createprofile::describe(engine::Schema<createprofile>& s) {
    describe_page(s);
    s.handler("save", &createprofile::save);
}
CURBSIDE_COMPONENT(createprofile)
