/*
 * Drives the VRML loader with small files written to a test folder and with text held in memory,
 * then checks what comes back. The header, gzip, url and cancel cases mostly go through the
 * driver, by way of the fixture's load helpers or loadMeshes. The handle case and the memory case
 * build a VrmlLoader on the fixture's driver and call it directly, since handles and an empty base
 * folder can't be reached through a file path. The tests share no loader state, but within the
 * handle test the order of releases and registrations decides the result.
 */
#include "drivers/vrml/detail/VrmlLoader.h"
#include "drivers/vrml/tests/VrmlTestFixture.h"

#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxXRefNode.h"
#include "system/oxProgressNotifier.h"

#include <zlib.h>

using namespace ox;
using namespace ox::vrml;
using ox::test::oxVrmlLoad;

namespace {

class VrmlLoaderTest : public ox::test::oxVrmlDriverTest {
protected:
    // Compresses the text with zlib whatever the name says. The file is complete only after
    // gzclose, which flushes the last block, so the path is returned after it.
    std::string writeGzip(const std::string& name, const std::string& text)
    {
        const std::string path = dir.file(name);
        gzFile file = gzopen(path.c_str(), "wb");
        EXPECT_TRUE(file);
        EXPECT_EQ(gzwrite(file, text.data(), unsigned(text.size())), int(text.size()));
        gzclose(file);
        return path;
    }
};

// Asks to stop at its first report.
class CancellingNotifier : public oxProgressNotifier {
public:
    // The cancel flag is raised again on every report, so a count that stays at 1 shows that the
    // reader stopped asking for input after the first one.
    void incrementCurrentStepProgress(double delta) override
    {
        oxProgressNotifier::incrementCurrentStepProgress(delta);
        ++reports;
        setInternalCancelFlag(true);
    }
    int reports = 0;
};

} // namespace

TEST_F(VrmlLoaderTest, HeadersDecideWhetherTheFileIsRead)
{
    struct Row {
        const char* name;
        std::string text;
        bool loads;
        bool warns;
    };
    // The refused rows each break the header in one way: the third word is missing, three bytes
    // stand before the #, the case is wrong, or there is nothing to read. The VRML 1 row is
    // accepted, but must print the warning and nothing else.
    const Row rows[] = {
        {"VRML97", "#VRML V2.0 utf8\nGroup { }", true, false},
        {"VRML 1 header read as VRML97", "#VRML V1.0 ascii\nGroup { }", true, true},
        {"two tokens", "#VRML V2.0", false, false},
        {"byte-order mark", "\xEF\xBB\xBF#VRML V2.0 utf8\n", false, false},
        {"lower case", "#vrml V2.0 utf8\n", false, false},
        {"empty", "", false, false},
    };
    for (const Row& row : rows) {
        testing::internal::CaptureStdout();
        const oxVrmlLoad result = loadFile(dir.write("h.wrl", row.text));
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result.ok, row.loads) << "case " << row.name;
        EXPECT_EQ(printed == "Warning, unknown format\n", row.warns) << "case " << row.name;
    }
    // A path that doesn't exist and a path that is a folder must both end as a failed load.
    EXPECT_FALSE(loadFile(dir.file("absent.wrl")).ok);
    EXPECT_FALSE(loadFile(dir.path()).ok);
}

TEST_F(VrmlLoaderTest, GzipFilesLoadLikePlainOnes)
{
    const std::string text = "#VRML V2.0 utf8\nDEF Part Transform { translation 1 2 3 }";
    const oxVrmlLoad plain = loadFile(dir.write("p.wrl", text));
    const oxVrmlLoad packed = loadFile(writeGzip("p.wrz", text));
    ASSERT_TRUE(plain.ok && packed.ok);
    const auto* a = plain.root<oxNode>();
    const auto* b = packed.root<oxNode>();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->GetName(), "Part");
    EXPECT_EQ(a->getLocalTransform().GetTranslate(), b->getLocalTransform().GetTranslate());
    // Compression doesn't bypass the header check: the lower-case header is refused here as it is
    // in a plain file.
    EXPECT_FALSE(loadFile(writeGzip("l.wrz", "#vrml V2.0 utf8\n")).ok);
}

TEST_F(VrmlLoaderTest, HandlesAreReusedLastInFirstOut)
{
    VrmlLoader loader(driver);
    for (int i = 0; i < 8; ++i)
        (void)loader.registerElement(std::make_unique<tBoolElement>(true));
    // Releasing 5 and then 7 leaves 7 as the latest free handle, so the next two registrations get
    // 7 and 5 instead of a new handle.
    loader.releaseElement(5);
    loader.releaseElement(7);
    EXPECT_EQ(loader.registerElement(std::make_unique<tBoolElement>(true)), 7u);
    EXPECT_EQ(loader.registerElement(std::make_unique<tBoolElement>(true)), 5u);
    EXPECT_EQ(loader.registerString("a", 1), 1u);
    // Handle 0 and the never issued handle 99 both read as an empty string, so the first real
    // string gets handle 1.
    EXPECT_STREQ(loader.getString(0), "");
    EXPECT_STREQ(loader.getString(99), "");
    loader.releaseString(1);
    // The second release must change nothing. If handle 1 were put on the free list twice, "b" and
    // "c" would both receive it and share one slot; instead "c" gets 2.
    loader.releaseString(1);
    EXPECT_STREQ(loader.getString(1), "");
    EXPECT_EQ(loader.registerString("b", 1), 1u);
    EXPECT_EQ(loader.registerString("c", 1), 2u);
}

TEST_F(VrmlLoaderTest, InlineUrlsResolveBesideTheFileOnly)
{
    dir.write("part.wrl", "#VRML V2.0 utf8\n");
    const oxVrmlLoad beside = load("Inline { url \"part.wrl\" }");
    ASSERT_TRUE(beside.root<oxXRefNode>());
    EXPECT_EQ(beside.root<oxXRefNode>()->getUtf8FilePath(), dir.file("part.wrl"));

    // An empty base folder keeps the url relative, never rooted.
    VrmlLoader loader(driver);
    const std::string text = "Inline { url \"part.wrl\" }";
    // The text has no header line, and loadMemory has to accept it all the same.
    ASSERT_TRUE(loader.loadMemory(text.data(), text.size(), driver.getDefaultMaterial(), ""));
    ASSERT_EQ(loader.results().size(), 1u);
    EXPECT_EQ(oxStaticCast<oxXRefNode>(loader.results()[0].get())->getUtf8FilePath(), "part.wrl");

    // The name exists but is a pipe, not a regular file, so the url stays as written instead of
    // being joined to the folder.
    ASSERT_EQ(::mkfifo(dir.file("pipe.wrl").c_str(), 0600), 0);
    const oxVrmlLoad fifo = load("Inline { url \"pipe.wrl\" }");
    ASSERT_TRUE(fifo.root<oxXRefNode>());
    EXPECT_EQ(fifo.root<oxXRefNode>()->getUtf8FilePath(), "pipe.wrl");
}

TEST_F(VrmlLoaderTest, CancelClosesTheInput)
{
    // One line is 33 bytes, so passing 400 * 1024 takes 12413 groups. That is well above the 10000
    // children used below to recognise a complete load.
    std::string body;
    while (body.size() < 400 * 1024)
        body += "Group { children [ Group { } ] }\n";
    const std::string path = dir.write("big.wrl", "#VRML V2.0 utf8\n" + body);
    CancellingNotifier notifier;
    std::vector<oxPointer<oxObject>> objects;
    oxCatalog<oxImage> images("images");
    const bool loaded = driver.loadMeshes(objects, path, &notifier, oxVariantMapImpl(), images);
    EXPECT_EQ(notifier.reports, 1);
    // The parse ends where the input was cut: mid-statement, a syntax error.
    std::vector<oxErrorMessage> messages;
    driver.getLastErrorsAndWarnings(messages);
    // Only a complete, silent load fails this check; a false result, a message or a shorter tree
    // passes. The size test comes before objects[0] is read, so an empty list is not indexed.
    EXPECT_FALSE(loaded && messages.empty() && objects.size() == 1 &&
                 oxStaticCast<oxNode>(objects[0].get())->getNbChildren() > 10000);
}
