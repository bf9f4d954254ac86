#pragma once

#include "simplification/core/oxSimplificationLibrary.h"

#include "system/oxSystem.h"

#include <gtest/gtest.h>

namespace ox::test {

// Fixture of the suites that run whole passes: the system library fully
// started (its locks and threads) and the simplification library, for the
// suite.
class oxTestSimplificationStart : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        initializeOxSystem(InitType::SystemFull);
        initializeOxSimplificationLibrary();
    }
    static void TearDownTestSuite()
    {
        terminateOxSimplificationLibrary();
        terminateOxSystem();
    }
};

} // namespace ox::test
