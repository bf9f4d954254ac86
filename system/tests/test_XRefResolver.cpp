#include "system/oxXRefResolverSearchPath.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using Resolver = ox::oxXRefResolverSearchPath;

class XRefResolver : public ::testing::Test {
protected:
    void SetUp() override
    {
        mRoot = std::filesystem::path(::testing::TempDir()) /
                ("oxxref_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(mRoot);
        std::filesystem::create_directories(mRoot);
    }
    void TearDown() override { std::filesystem::remove_all(mRoot); }

    std::string touch(const std::string& relative) const
    {
        const std::filesystem::path path = mRoot / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "x";
        return path.string();
    }
    std::string root(const std::string& below = std::string()) const
    {
        return below.empty() ? mRoot.string() : (mRoot / below).string();
    }

    std::filesystem::path mRoot;
};

TEST(XRefResolverNames, CleaningKeysAndSplitting)
{
    EXPECT_EQ(Resolver::CleanFilePath("D:\\Data\\Models"), "d:/data/models");
    EXPECT_EQ(Resolver::ComputeFileIndex("Bolt.PRT.12"), "prt.bolt.12");
    EXPECT_EQ(Resolver::ComputeFileIndex("a.b.c.d"), "b.a.c.d");
    EXPECT_EQ(Resolver::ComputeFileIndex("noext"), "noext");
    EXPECT_EQ(Resolver::ComputeFileIndex("x."), ".x");
    std::string folder = "old";
    std::string file = "old";
    Resolver::SplitFullFilePath("name", folder, file);
    EXPECT_EQ(folder, "");
    EXPECT_EQ(file, "name");
    Resolver::SplitFullFilePath("a/b/c.prt", folder, file);
    EXPECT_EQ(folder, "a/b");
    EXPECT_EQ(file, "c.prt");

    Resolver never;
    EXPECT_EQ(never.resolveXRef("x:/a/b.prt").mType, Resolver::NotInitialized);
    EXPECT_FALSE(never.initializeSearchPath("", {}, 10));
    EXPECT_FALSE(never.isInitialized());
}

TEST_F(XRefResolver, ExactNamesScoreByTrailingFolders)
{
    touch("other/plate.asm");
    const std::string wanted = touch("Asm/Plate.ASM");
    Resolver resolver;
    ASSERT_TRUE(resolver.initializeSearchPath(root(), {}, 100));
    EXPECT_EQ(resolver.getOriginalRootPath(), root());
    const Resolver::tMatchResult result = resolver.resolveXRef("X:\\proj\\asm\\plate.asm");
    EXPECT_EQ(result.mType, Resolver::FullMatch);
    EXPECT_EQ(result.mScore, 3u);
    EXPECT_EQ(result.mPath, wanted) << "the path keeps the case found on disk";

    EXPECT_EQ(resolver.resolveXRef("x:/proj/asm/missing.asm").mType, Resolver::NotFound);
}

TEST_F(XRefResolver, PartialMatchAndRootFiles)
{
    touch("models/asm/plate.asm");
    Resolver resolver;
    ASSERT_TRUE(resolver.initializeSearchPath(root(), {}, 100));
    Resolver::tMatchResult result = resolver.resolveXRef("x:/proj/asm/plate.asm");
    EXPECT_EQ(result.mType, Resolver::PartialMatch);
    EXPECT_EQ(result.mScore, 3u);

    const std::string direct = touch("bolt.prt");
    touch("asm/bolt.prt");
    ASSERT_TRUE(resolver.initializeSearchPath(root(), {}, 100));
    result = resolver.resolveXRef("x:/proj/asm/bolt.prt");
    EXPECT_EQ(result.mType, Resolver::FullMatch);
    // Either file is a full match; which one depends on the listing order.
    EXPECT_TRUE(result.mPath == direct || result.mPath == root("asm/bolt.prt")) << result.mPath;
}

TEST_F(XRefResolver, VersionedFallbackMatchesTheWholeName)
{
    touch("asm/bolt.prt.3");
    const std::string newest = touch("old/bolt.prt.12");
    touch("x/bolts.prt.99");
    touch("x/bolt.prt.backup");
    Resolver resolver;
    ASSERT_TRUE(resolver.initializeSearchPath(root(), {}, 100));
    Resolver::tMatchResult result = resolver.resolveXRef("d:/work/asm/bolt.prt");
    EXPECT_EQ(result.mType, Resolver::PartialMatch);
    EXPECT_EQ(result.mScore, 0u);
    EXPECT_EQ(result.mPath, newest);

    // "bolts.prt.99" is another part, never a version of "bolt.prt".
    touch("only/nut.prt.1");
    touch("only/nuts.prt.7");
    ASSERT_TRUE(resolver.initializeSearchPath(root(), {}, 100));
    EXPECT_EQ(resolver.resolveXRef("d:/w/nut.prt").mPath, root("only/nut.prt.1"));
    EXPECT_EQ(resolver.resolveXRef("d:/w/screw.prt").mType, Resolver::NotFound);
    std::filesystem::remove(root("only/nut.prt.1"));
    ASSERT_TRUE(resolver.initializeSearchPath(root(), {}, 100));
    EXPECT_EQ(resolver.resolveXRef("d:/w/nut.prt").mType, Resolver::NotFound);
}

TEST_F(XRefResolver, FileLimit)
{
    for (int i = 0; i < 5; ++i)
        touch("f" + std::to_string(i) + ".prt");
    Resolver resolver;
    EXPECT_TRUE(resolver.initializeSearchPath(root(), {}, 5)) << "exactly the limit";
    EXPECT_FALSE(resolver.initializeSearchPath(root(), {}, 4)) << "one file more than the limit";
    EXPECT_FALSE(resolver.isInitialized());
    EXPECT_EQ(resolver.resolveXRef("f1.prt").mType, Resolver::NotInitialized);
}

TEST_F(XRefResolver, AncestorIndexIsReusedWithoutTheDisk)
{
    touch("models/asm/a.prt");
    touch("models/asm/sub/b.prt");
    touch("models/other/c.prt");
    touch("models/asmx/d.prt");
    Resolver ancestor;
    ASSERT_TRUE(ancestor.initializeSearchPath(root("models"), {}, 100));
    Resolver unrelated;
    ASSERT_TRUE(unrelated.initializeSearchPath(root("mod"), {}, 100)) << "an empty, unlistable root";

    // Files that appear later on disk are not seen: the ancestor's index is used.
    touch("models/asm/late.prt");
    Resolver child;
    ASSERT_TRUE(child.initializeSearchPath(root("models/asm"), {&unrelated, &ancestor}, 100));
    EXPECT_EQ(child.getIndex().size(), 2u);
    EXPECT_EQ(child.resolveXRef("z:/asm/a.prt").mPath, root("models/asm/a.prt"));
    const Resolver::tMatchResult sub = child.resolveXRef("z:/q/sub/b.prt");
    EXPECT_EQ(sub.mType, Resolver::FullMatch);
    EXPECT_EQ(sub.mPath, root("models/asm/sub/b.prt"));
    EXPECT_EQ(child.resolveXRef("z:/late.prt").mType, Resolver::NotFound);
    EXPECT_EQ(child.resolveXRef("z:/d.prt").mType, Resolver::NotFound) << "asmx is not below asm";

    Resolver same;
    ASSERT_TRUE(same.initializeSearchPath(root("models"), {&ancestor}, 100));
    EXPECT_TRUE(same == ancestor);
    // Over the limit from the ancestor, then from the disk walk as well.
    Resolver tooSmall;
    EXPECT_FALSE(tooSmall.initializeSearchPath(root("models/asm"), {&ancestor}, 1));
    Resolver fallback;
    ASSERT_TRUE(fallback.initializeSearchPath(root("models/asm"), {&tooSmall}, 100)) << "not initialized: ignored";
    EXPECT_EQ(fallback.resolveXRef("z:/late.prt").mType, Resolver::FullMatch) << "indexed from the disk";
}

} // namespace
