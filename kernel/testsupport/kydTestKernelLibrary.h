#pragma once

#include "kernel/kydKernel.h"

#include "system/oxSystem.h"

#include <gtest/gtest.h>

namespace kyd::test {

// Suites that stream kernel objects: the system library in full and the
// kernel library (with the scene graph's and the kernel's factories) stand
// for the whole suite.
class KernelLibraryTest : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        ox::initializeOxSystem(ox::InitType::SystemFull);
        kydInitializeKernelLibrary();
    }
    static void TearDownTestSuite()
    {
        kydTerminateKernelLibrary();
        ox::terminateOxSystem();
    }
};

} // namespace kyd::test
