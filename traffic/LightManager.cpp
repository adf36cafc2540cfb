/*
 * Registers both junction flags with the schema under their member names.
 */
#include "traffic/LightManager.hpp"

void LightManager::describe(engine::Schema<LightManager>& s) {
    s.field("TCrossroad", &LightManager::TCrossroad)
        .field("standardCrossroad", &LightManager::standardCrossroad);
}
CURBSIDE_COMPONENT(LightManager)
