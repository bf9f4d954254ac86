#pragma once

#include "system/oxSystem.h"

#include <gtest/gtest.h>

namespace ox::test {

// Fixture for suites whose locks, threads and pools are meant to be made after
// a full start of the system library. The start lasts for the suite, not the
// program: other suites of the same test program check the library unstarted.
// A suite takes it by name: using oxMutex = ox::test::oxTestFullStart;
class oxTestFullStart : public ::testing::Test {
public:
    static void SetUpTestSuite() { initializeOxSystem(InitType::SystemFull); }
    static void TearDownTestSuite() { terminateOxSystem(); }
};

} // namespace ox::test
