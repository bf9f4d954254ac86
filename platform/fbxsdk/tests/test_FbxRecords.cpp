#include "platform/fbxsdk/FbxRecords.h"

#include <gtest/gtest.h>

using namespace ox::fbx;

TEST(FbxRecords, Placeholder)
{
    FbxRecordFile file;
    std::string error;
    EXPECT_TRUE(readFbxRecords("; FBX 7.4.0 project file\nFBXHeaderExtension: {\n FBXVersion: 7400\n}\n", file, false, error)) << error;
    EXPECT_EQ(file.version, 7400u);
}
