/*
 * Checks that the OpenCL loader binds its entry points on a load and clears them on release or
 * after a failed load. Both tests need an installed ICD loader, and the first also needs at least
 * one platform.
 */
#include "platform/clew/clew.h"

#include <gtest/gtest.h>

namespace {

TEST(Clew, LoadsTheIcdLoaderAndBindsItsEntryPoints)
{
    ASSERT_EQ(clewInit(), CLEW_SUCCESS) << "the ICD loader is installed";
    EXPECT_TRUE(clewIsLoaded());
    EXPECT_NE(clewGetPlatformIDs, nullptr);
    EXPECT_NE(clewGetPlatformInfo, nullptr);
    EXPECT_NE(clewGetDeviceIDs, nullptr);
    EXPECT_NE(clewGetDeviceInfo, nullptr);
    cl_uint platforms = 0;
    // Zero entries and a null array ask for the count alone.
    EXPECT_EQ(clewGetPlatformIDs(0, nullptr, &platforms), CL_SUCCESS);
    EXPECT_GE(platforms, 1u) << "pocl";
    clewExit();
    EXPECT_FALSE(clewIsLoaded());
    EXPECT_EQ(clewGetDeviceInfo, nullptr);
}

TEST(Clew, AMissingLibraryLeavesNothingBound)
{
    ASSERT_EQ(clewInit(), CLEW_SUCCESS);
    EXPECT_EQ(clewInit("libOpenCL-not-installed.so.1"), CLEW_ERROR_OPEN_FAILED);
    EXPECT_FALSE(clewIsLoaded()) << "the library loaded before is released";
    EXPECT_EQ(clewGetPlatformIDs, nullptr);
    clewExit();
}

} // namespace
