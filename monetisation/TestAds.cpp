/*
 * Registers the shared offer shape and grants through the wallet's bes(), or nothing without a
 * wallet.
 */
#include "monetisation/TestAds.hpp"

#include "core/T_Money.hpp"

void TestAds::describe(engine::Schema<TestAds>& s) {
    describe_shape(s);
    describe_handlers(s);
}

void TestAds::grant() {
    if (auto* wallet = T_Money::instance.get()) wallet->bes();
}

CURBSIDE_COMPONENT(TestAds)
