/*
 * Writes crafted project documents to a temporary folder, loads them with kydDocumentFile and
 * checks the code, the refusal or the loaded content. Most tests start from the sound sections of
 * the fixture and change one thing, so that a failure can be pinned on it. The damaged databases
 * are loaded in a child process under a memory cap, since a wrong count could otherwise pass by
 * taking a lot of memory. The remaining tests look into the loaded document to see that links
 * between instances and compressed geometry are restored.
 */
#include "kydDocumentFixture.h"

#include "kernel/document/kydDocumentFile.h"
#include "kernel/testsupport/kydTestKernelLibrary.h"

#include "drivers/openctm/oxCtmGeometry.h"
#include "drivers/openctm/oxOpenCTM.h"

#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "system/oxSystemApi.h"

#include <QtCore/QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace kyd::test {
namespace {

const std::string kHeader41 = "OX 3dTRELK V4.1";

class DocumentReader : public KernelLibraryTest {
protected:
    // Every call overwrites the same file and loads it into a new document, so nothing is carried
    // over from one case to the next. Only the code survives the call; tests that inspect the
    // content load the document themselves.
    kydDocument::kydDocumentError read(const QByteArray& bytes)
    {
        const QString path = mFolder.filePath("crafted.qor3d");
        writeBytes(path, bytes);
        kydDocument document;
        document.setLoadNodeInfo(mFolder.filePath("stored/node.veb").toStdString());
        return kydDocumentFile::load(document, path, nullptr);
    }

    // The same read in a child process whose address space is capped, so
    // that a count or id that makes a table grow fails instead of passing on
    // a machine with memory to spare. Sanitizer runtimes reserve more
    // address space than any cap allows: there the read runs uncapped.
    int readCapped(const QByteArray& bytes)
    {
        const QString path = mFolder.filePath("crafted.qor3d");
        writeBytes(path, bytes);
        // The file is written before the fork, so the child only has to read it.
        const pid_t child = fork();
        if (child == 0) {
#if !defined(OX_ADDRESS_SANITIZER) && !defined(OX_THREAD_SANITIZER)
            // The first field of statm is the process's current virtual size in pages. The cap is
            // that size plus 256 MiB, because the limit covers what is already mapped as well as
            // what the load adds.
            long pages = 0;
            if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(statm, "%ld", &pages) != 1)
                    pages = 0;
                std::fclose(statm);
            }
            const rlim_t cap = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);
            const rlimit limit{cap, cap};
            setrlimit(RLIMIT_AS, &limit);
#endif
            kydDocument document;
            document.setLoadNodeInfo(mFolder.filePath("stored/node.veb").toStdString());
            // The load's code travels as the exit status. _exit ends the child at once, without
            // running the exit handlers and destructors it inherited from the test process.
            _exit(int(kydDocumentFile::load(document, path, nullptr)));
        }
        int status = 0;
        waitpid(child, &status, 0);
        // A child ended by a signal gives -1, which matches no expected code, so a crash cannot
        // pass as a refusal.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    QTemporaryDir mFolder;
};

TEST_F(DocumentReader, CraftedDocumentsGiveTheirCodes)
{
    SmallDatabase database;
    const Sections sound = soundSections(database);

    // Pads the index with one-byte sections of type 9, which the reader passes over. This finds
    // the limit on entries: 240 load, 241 are refused.
    auto withEntries = [&](int count) {
        Sections sections = sound;
        while (int(sections.size()) < count)
            sections.push_back({9, QByteArray("x")});
        return assemble(kHeader41, sections);
    };
    auto without = [&](const Sections& from, uint32_t type) {
        Sections sections;
        for (const auto& section : from)
            if (section.first != type)
                sections.push_back(section);
        return sections;
    };
    auto replaced = [&](uint32_t type, const QByteArray& bytes) {
        Sections sections = sound;
        for (auto& section : sections)
            if (section.first == type)
                section.second = bytes;
        return assemble(kHeader41, sections);
    };
    // Clears the offset and size of every entry but leaves its type, so the index has the right
    // length and says nothing about where the sections are.
    QByteArray placeholder = assemble(kHeader41, sound);
    for (size_t i = 0; i < sound.size(); ++i)
        std::memset(placeholder.data() + 32 + 4 + 20 * i + 4, 0, 16);
    QByteArray pastEnd = assemble(kHeader41, sound);
    // Entry 2 is the screenshot, and its size field starts at 32 + 4 + 40 + 12 = 88. It now claims
    // 1 GiB, so the index is refused even for a section whose content is never looked at.
    patch32(pastEnd, 32 + 4 + 20 * 2 + 12, 1u << 30);
    // Keeps the count of six but only one and a half of the 20-byte entries.
    const QByteArray cut = assemble(kHeader41, sound).left(32 + 4 + 30);

    // Documents before 3.6 carry an old block and trailing bytes in their database.
    Sections old = sound;
    old[1].second = oldDatabaseForm(old[1].second, QByteArray(4, '\0'), true);
    // Starts from the old database form so that the missing frame is the only thing wrong with the
    // document.
    Sections shortFrame = old;
    shortFrame[3].second = actionsSection({{"a", "1"}}, false);

    ox::oxPointer<ox::oxNode> first(new ox::oxNode), second(new ox::oxNode);
    // Both nodes carry the name the reader looks for, so the refusal can only come from there
    // being two of them.
    first->SetName(kydDocument::kAssemblyRoots);
    second->SetName(kydDocument::kAssemblyRoots);

    // A hostile writer's chain under the root the reader looks for.
    auto sceneOfDepth = [](int depth) {
        const std::vector<char> chain = ox::test::deepNodeChainBytes(depth, kydDocument::kAssemblyRoots);
        return QByteArray(chain.data(), int(chain.size()));
    };

    // What another file read as a project starts with.
    QByteArray randomBytes(4096, '\0');
    // A fixed seed gives the same bytes in every run. The unsigned multiplication wraps, and each
    // byte is taken from the top of the state.
    uint32_t seed = 84;
    for (char& byte : randomBytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = char(seed >> 24);
    }

    struct Row {
        const char* name;
        QByteArray bytes;
        int code;
    };
    // The header rows separate two failures: 11 for text that does not have the form of a header,
    // and 2 for a well-formed one whose type or version is not accepted. Further on, 1 stands for
    // data that ends early or a scene that cannot be read, 3 for a bad index, 4 for a required
    // section that is absent, 7 for a refused database and 10 for a scene or database section with
    // the wrong objects. What is required depends on the version: a document without views fails
    // at 3.0 but loads at 2.9.
    const Row rows[] = {
        {"sound 4.1", assemble(kHeader41, sound), 0},
        {"version 2.5", assemble("OX 3dTRELK V2.5", sound), 2},
        {"version 4.2", assemble("OX 3dTRELK V4.2", sound), 2},
        {"no blank", assemble("OX3dTRELKV4.1", sound), 11},
        {"first byte zero", assemble(std::string(1, '\0') + kHeader41, sound), 11},
        {"no version after the V", assemble("OX 3dTRELK V", sound), 11},
        {"a control character", assemble("OX 3d\tTRELK V4.1", sound), 11},
        {"random bytes", randomBytes, 11},
        {"another type", assemble("OX 3dOTHER V4.1", sound), 2},
        {"240 entries", withEntries(240), 0},
        {"241 entries", withEntries(241), 3},
        {"placeholder index", placeholder, 3},
        {"entry past the end", pastEnd, 3},
        {"cut index", cut, 1},
        {"short header", QByteArray("OX 3dTRELK"), 1},
        {"no database section", assemble(kHeader41, without(sound, kydDocument::SECTION_DATABASE)), 4},
        {"no views at 3.0",
         assemble("OX 3dTRELK V3.0", without(old, kydDocument::SECTION_ILLUSTRATE)), 4},
        {"no views nor settings at 2.9",
         assemble("OX 3dTRELK V2.9",
                  without(without(old, kydDocument::SECTION_ILLUSTRATE), kydDocument::SECTION_EXPORT_SETTINGS)),
         0},
        {"node named otherwise", replaced(kydDocument::SECTION_3D, sceneSection("root")), 10},
        {"two top objects", replaced(kydDocument::SECTION_3D, saveObjects({first.get(), second.get()})), 10},
        {"a scene of 100 nested nodes", replaced(kydDocument::SECTION_3D, sceneOfDepth(100)), 0},
        {"a scene of 40,000 nested nodes", replaced(kydDocument::SECTION_3D, sceneOfDepth(40000)), 1},
        {"foreign object for the database", replaced(kydDocument::SECTION_DATABASE, sceneSection()), 10},
        {"a scene-stream database at 2.7", assemble("OX 3dTRELK V2.7", sound), 7},
        {"frame bytes short at 2.8", assemble("OX 3dTRELK V2.8", shortFrame), 1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(int(read(row.bytes)), row.code) << "case " << row.name;
}

// A section refused by its reader fails the load with the reader's reason,
// for the shell to show with the file.
TEST_F(DocumentReader, ScenesAndInstancesNestedTooDeepGiveTheirReason)
{
    const uint32_t bound = ox::oxBaseStream::kMaxNodeNesting;
    SmallDatabase deep;
    // The table is sized for all 4001 instances first, so the references taken in the loop stay
    // valid while it is filled.
    ASSERT_TRUE(deep.instances.makeAddressable(bound + 1));
    // Instances 1 and 2 are linked already, so the chain goes on from 3, each instance below the
    // one before. The id equals the level, and instance 4001 is the first one too deep.
    for (uint32_t id = 3; id <= bound + 1; ++id) {
        InstanceData& instance = deep.instances[id];
        instance.instanciateData();
        instance.componentId = oxDMComponentId(1);
        instance.parentId = oxDMInstanceId(id - 1);
        deep.instances[id - 1].details->children.push_back(oxDMInstanceId(id));
    }
    const std::vector<char> chain = ox::test::deepNodeChainBytes(40000, kydDocument::kAssemblyRoots);

    SmallDatabase database;
    const struct {
        uint32_t section;
        QByteArray bytes;
        kydDocumentFile::LoadStep step;
        std::string refusal;
    } rows[] = {
        {kydDocument::SECTION_3D, QByteArray(chain.data(), int(chain.size())), kydDocumentFile::LOAD_3D,
         "nodes nest 40000 levels deep, more than 4000"},
        {kydDocument::SECTION_DATABASE, databaseSection(deep), kydDocumentFile::LOAD_DATABASE,
         "instances nest 4001 levels deep, more than 4000"},
    };
    for (const auto& row : rows) {
        // Only the section named by the row is replaced, so the step reported as failed must be
        // the one that reads it.
        Sections sections = soundSections(database);
        for (auto& section : sections)
            if (section.first == row.section)
                section.second = row.bytes;
        const QString path = mFolder.filePath("deep.qor3d");
        writeBytes(path, assemble(kHeader41, sections));
        kydDocument document;
        document.setLoadNodeInfo(mFolder.filePath("stored/node.veb").toStdString());
        kydDocumentFile::Observer observer;
        // This form of load also takes an observer and returns the failed step with the reader's
        // own words, where the calls in the other tests compare only a code.
        const kydDocumentFile::LoadOutcome outcome = kydDocumentFile::load(document, path, nullptr, observer);
        EXPECT_EQ(outcome.failed, row.step) << row.refusal;
        EXPECT_EQ(outcome.refusal, row.refusal);
    }
}

TEST_F(DocumentReader, CraftedDatabasesAreRefusedWithinAnAddressSpaceCap)
{
    SmallDatabase database;
    const QByteArray sound = databaseSection(database);
    const int i1 = instanceRecord(sound, "I1"), i2 = instanceRecord(sound, "I2");
    // Component record: id, name "C1"; the count just before it.
    const int c1 = sound.indexOf(QByteArray("\x02\x00\x00\x00" "C1", 6)) - 4;
    // The count in front of the record needs four bytes of its own before c1.
    ASSERT_GT(c1, 4);

    struct Row {
        const char* name;
        std::function<void(QByteArray&)> change;
        int code;
    };
    // Offsets within an instance record are 0 for the id, 4 for the component, 8 for the parent
    // and 13 for the name's length; the instance count lies just before I1. In the component
    // record the metadata count follows the id (4), the name with its length (6) and one more
    // byte, so it is at c1 + 11. For the cycle, I1 gets parent 2 while I2 still has parent 1. The
    // sound row proves that the cap leaves enough room for a normal load.
    const Row rows[] = {
        {"sound", [](QByteArray&) {}, 0},
        {"huge instance count", [&](QByteArray& b) { patch32(b, i1 - 4, 0xFFFFFFFFu); }, 7},
        {"huge component count", [&](QByteArray& b) { patch32(b, c1 - 4, 0x7FFFFFFFu); }, 7},
        {"huge metadata count", [&](QByteArray& b) { patch32(b, c1 + 4 + 6 + 1, 0xFFFFFFF0u); }, 7},
        {"instance id near 2^32", [&](QByteArray& b) { patch32(b, i2, 0xFFFFFFF0u); }, 7},
        {"component id near 2^32", [&](QByteArray& b) { patch32(b, c1, 0xFFFFFFF0u); }, 7},
        {"instance id zero", [&](QByteArray& b) { patch32(b, i2, 0); }, 7},
        {"duplicate instance id", [&](QByteArray& b) { patch32(b, i2, 1); }, 7},
        {"parent is itself", [&](QByteArray& b) { patch32(b, i2 + 8, 2); }, 7},
        {"parents in a cycle", [&](QByteArray& b) { patch32(b, i1 + 8, 2); }, 7},
        {"unknown parent", [&](QByteArray& b) { patch32(b, i2 + 8, 7); }, 7},
        {"unknown component", [&](QByteArray& b) { patch32(b, i2 + 4, 5); }, 7},
        {"instance name too long", [&](QByteArray& b) { patch32(b, i2 + 13, 0x7FFFFFF0u); }, 7},
    };
    for (const Row& row : rows) {
        // Each change works on its own copy, so the damage of one row does not reach the next.
        QByteArray section = sound;
        row.change(section);
        Sections sections = soundSections(database);
        sections[1].second = section;
        EXPECT_EQ(readCapped(assemble(kHeader41, sections)), row.code) << "case " << row.name;
    }
}

TEST_F(DocumentReader, ParentWrittenAfterItsChildKeepsIt)
{
    SmallDatabase database;
    QByteArray section = databaseSection(database);
    const int i1 = instanceRecord(section, "I1"), i2 = instanceRecord(section, "I2");
    // I2 becomes the root and I1 its child: the child comes first in the stream.
    patch32(section, i2 + 8, 0);
    patch32(section, i1 + 8, 2);
    Sections sections = soundSections(database);
    sections[1].second = section;
    const QString path = mFolder.filePath("order.qor3d");
    writeBytes(path, assemble(kHeader41, sections));

    kydDocument document;
    document.setLoadNodeInfo(mFolder.filePath("stored/node.veb").toStdString());
    ASSERT_EQ(kydDocumentFile::load(document, path, nullptr), kydDocument::OX_DOC_OK);
    const auto& instances = document.getInstances();
    EXPECT_EQ(instances[1].parentId, oxDMInstanceId(2));
    // The children lists have to be rebuilt from the parent fields. When I1 is read its parent has
    // not been seen yet, so linking it at once to an instance 2 that is reset later would lose the
    // child.
    ASSERT_EQ(instances[2].details->children.size(), 1u);
    EXPECT_EQ(instances[2].details->children[0], oxDMInstanceId(1));
    EXPECT_TRUE(instances[1].details->children.empty());
}

TEST_F(DocumentReader, ActionPairsAreBoundByTheSectionNotByTheirCount)
{
    SmallDatabase database;
    Sections sections = soundSections(database);
    // Only one pair is written, followed by the frame. On a little-endian machine the frame's
    // first float, 1.0, is stored as 00 00 80 3F, which read as a big-endian string length asks
    // for 32831 bytes, far more than the 36 of the frame.
    sections[3].second = actionsSection({{"view", "on"}}, true, 0x7FFFFFFF);
    const QString path = mFolder.filePath("actions.qor3d");
    writeBytes(path, assemble(kHeader41, sections));
    kydDocument document;
    document.setLoadNodeInfo(mFolder.filePath("stored/node.veb").toStdString());
    // The pair count claims more than the section holds: the frame bytes are
    // read as a string and the stream runs past the section's end.
    EXPECT_NE(kydDocumentFile::load(document, path, nullptr), kydDocument::OX_DOC_OK);
}

TEST_F(DocumentReader, CompressedGeometryComesBackAsPlainGeometryInPlace)
{
    // The compressed geometry is created, saved and loaded between this call and the matching
    // terminate at the end.
    ox::initializeOxOpenCTM();
    ox::oxPointer<ox::oxGeometry> box = ox::test::makeBoxGeometry({1, 1, 1});
    ox::oxPointer<ox::oxNode> root(new ox::oxNode);
    root->SetName(kydDocument::kAssemblyRoots);
    // One compressed geometry hangs directly below the root and another is a level of a LOD node,
    // because replacing a child has to work in both kinds of parent. Level 0 is plain and keeps
    // its place beside it.
    root->attachChild(new ox::oxCtmGeometry(*box, 514, 1));
    auto* lod = new ox::oxLODNode;
    lod->attachLODChild(0, ox::test::makeBoxGeometry({2, 2, 2}).get());
    lod->attachLODChild(1, new ox::oxCtmGeometry(*box, 514, 1));
    root->attachChild(lod);

    SmallDatabase database;
    Sections sections = soundSections(database);
    sections[0].second = saveObjects({root.get()});
    const QString path = mFolder.filePath("compressed.qor3d");
    writeBytes(path, assemble(kHeader41, sections));
    kydDocument document;
    document.setLoadNodeInfo(mFolder.filePath("stored/node.veb").toStdString());
    ASSERT_EQ(kydDocumentFile::load(document, path, nullptr), kydDocument::OX_DOC_OK);

    const ox::oxNode* read = document.getNode().get();
    // The counts show that each compressed child was replaced at its own index, neither added
    // beside the old one nor dropped.
    ASSERT_EQ(read->getNbChildren(), 2);
    // Comparing the addresses of the type objects demands exactly oxGeometry; a class derived from
    // it would not pass.
    EXPECT_EQ(&read->getChild(0)->GetType(), &ox::oxGeometry::TYPE);
    const auto* readLod = ox::oxStaticCast<const ox::oxLODNode>(read->getChild(1));
    ASSERT_NE(readLod, nullptr);
    ASSERT_EQ(readLod->getNbChildren(), 2);
    EXPECT_EQ(&readLod->getChild(1)->GetType(), &ox::oxGeometry::TYPE);
    const auto* plain = static_cast<const ox::oxGeometry*>(read->getChild(0));
    ASSERT_NE(plain->getVertexBuffer(), nullptr);
    // The vertex count is compared with the box that was compressed, so an empty geometry of the
    // right type is not enough.
    EXPECT_EQ(plain->getVertexBuffer()->GetVertexQuantity(), box->getVertexBuffer()->GetVertexQuantity());
    ox::terminateOxOpenCTM();
}

} // namespace
} // namespace kyd::test
