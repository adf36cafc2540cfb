/*
 * Quits the application when the handler named "Exit" is called.
 */
#include "menus/AppExit.hpp"

#include "engine/Runtime.hpp"

void AppExit::Exit() { runtime().app().quit(); }

void AppExit::describe(engine::Schema<AppExit>& s) { s.handler("Exit", &AppExit::Exit); }
CURBSIDE_COMPONENT(AppExit)
