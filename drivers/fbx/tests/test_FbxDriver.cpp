/*
 * Builds and destroys a mesh driver, with no expectations checked.
 */
#include "drivers/fbx/oxFBXMeshDriver.h"

#include <gtest/gtest.h>

TEST(FbxDriver, Placeholder)
{
    ox::oxFBXMeshDriver driver;
}
