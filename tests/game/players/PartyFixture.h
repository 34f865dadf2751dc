// The sample databases of the installation, loaded once for the tests of parties and profiles.
#pragma once
#include <gtest/gtest.h>

#include "support/GameDatabases.h"

class PartyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadUnitDatabases(SampleResources()); }
};
