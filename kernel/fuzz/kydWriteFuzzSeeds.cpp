// Writes the seed corpus of the kernel's document fuzz targets from sound
// documents built by the document tests' own builders, so that the seeds
// follow the formats as they change:
//   cmake --build build --target KydKernel_write_fuzz_seeds
//   build/kernel/KydKernel_write_fuzz_seeds kernel/fuzz/corpus
// CTest replays the stored seeds through both targets.
#include "kernel/tests/document/kydDocumentFixture.h"
#include "kernel/tests/illustrate/kydViewRecordBuilder.h"

#include "kernel/document/oxQStream.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/illustrate/IllustrateStreamedDatabase.h"
#include "kernel/illustrate/IllustrateStreamedExportSettings.h"

#include "kernel/kydKernel.h"

#include "scenegraph/testsupport/oxTestSpatialScenes.h"
#include "system/oxSystem.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>

#include <cstdio>

namespace {

using namespace kyd;

const char* const kLegacyXml[] = {
    // Three levels of instances, component metadata of several types, a
    // hidden instance and an unnamed component.
    R"(<?xml version="1.0"?>
<dmdb>
  <components>
    <component id="4" name="Frame" visibility="1">
      <metadata name="supplier" type="3" value="north"/>
      <metadata name="weight" type="2" value="12.25"/>
      <metadata name="checked" type="8" value="2009-11-02T08:30:00"/>
    </component>
    <component id="5" name="Axle" parentId="4"/>
    <component id="6"/>
  </components>
  <instances>
    <instance id="10" ref="4">
      <instance id="11" ref="5"><instance id="12" ref="6"/><instance id="13" ref="6" hidden="1"/></instance>
      <instance id="14" ref="5"/>
    </instance>
  </instances>
</dmdb>)",
    // The elements the reader skips or drops around the ones it takes.
    R"(<dmdb>
  <files><file name="/parts/frame.igs" component="4" lastmodified="2011-01-01T00:00:00" cacheName="_c/_d.veb"/></files>
  <navigation><view id="2"/></navigation>
  <components><component id="4" name="Frame"/></components>
  <layers><layer id="3" name="hidden parts"/></layers>
  <instances><instance id="7" ref="4"/><instance id="8" ref="4"/></instances>
  <settings/>
</dmdb>)",
};

bool writeSeed(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    std::printf("%s %s (%d bytes)\n", written ? "wrote" : "could not write", qPrintable(path), int(bytes.size()));
    return written;
}

// The stored scene with a geometry under the assembly roots, so that the
// stream reader meets buffers too.
QByteArray sceneWithABox()
{
    ox::oxPointer<ox::oxNode> node(new ox::oxNode);
    node->SetName(kydDocument::kAssemblyRoots);
    node->attachChild(ox::test::makeBoxGeometry({1, 2, 3}).get());
    return test::saveObjects({node.get()});
}

bool writeDocuments(const QString& folder)
{
    bool ok = true;
    test::SmallDatabase database;
    ok &= writeSeed(folder + "/current_4_1", test::assemble("OX 3dTRELK V4.1", test::soundSections(database)));
    test::Sections withBox = test::soundSections(database);
    withBox[0].second = sceneWithABox();
    ok &= writeSeed(folder + "/current_4_1_box", test::assemble("OX 3dTRELK V4.1", withBox));
    ok &= writeSeed(folder + "/without_illustrate_2_9",
                test::assemble("OX 3dTRELK V2.9", test::soundSections(database, false)));
    for (const auto& [name, header, frame] :
         {std::tuple{"legacy_2_6", "OX 3dTRELK V2.6", false}, std::tuple{"legacy_2_7", "OX 3dTRELK V2.7", true}}) {
        const test::Sections sections{{kydDocument::SECTION_3D, test::sceneSection()},
                                      {kydDocument::SECTION_DATABASE, qCompress(QByteArray(kLegacyXml[0]), 6)},
                                      {kydDocument::SECTION_SCREENSHOT, QByteArray("not read")},
                                      {kydDocument::SECTION_ACTIONS, test::actionsSection({{"a", "1"}}, frame)}};
        ok &= writeSeed(folder + "/" + name, test::assemble(header, sections));
    }
    return ok;
}

// The legacy target's first byte: bit 0 the section as it stands (else the
// XML, compressed by the target), bit 1 version 2.7 (else 2.1), bit 2 ids
// shifted (components by 10, instances by 20).
bool writeLegacySections(const QString& folder)
{
    bool ok = true;
    int n = 0;
    for (const char* xml : kLegacyXml) {
        ++n;
        ok &= writeSeed(folder + QString("/xml_%1_2_7").arg(n), QByteArray(1, '\x02') + QByteArray(xml));
        ok &= writeSeed(folder + QString("/xml_%1_2_1").arg(n), QByteArray(1, '\x00') + QByteArray(xml));
        ok &= writeSeed(folder + QString("/section_%1_2_7").arg(n), QByteArray(1, '\x03') + qCompress(QByteArray(xml), 6));
    }
    ok &= writeSeed(folder + "/xml_shifted", QByteArray(1, '\x06') + QByteArray(kLegacyXml[0]));
    return ok;
}

QByteArray streamOf(ox::oxObject* object, ox::oxStreamVersion version)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    oxQStream out;
    out.SetVersion(version);
    out.InsertTopLevel(object);
    return out.Save(buffer) ? buffer.data() : QByteArray();
}

// The views holder as the writer makes it, the older layouts from the test
// builder, and the export settings at the current and the oldest layout.
bool writeIllustrateStreams(const QString& folder)
{
    bool ok = true;
    IllustrateData view(nullptr, 3, 1);
    view.setName("Front");
    view.editCameraData().setIsPerspective(false);
    view.addTransformation({oxDMInstanceId(2)}, {}, 1);
    view.tagInstance("Bolts", oxDMInstanceId(4));
    view.editMaterialDifferences()[MaterialId(2)].name = "Steel";
    std::vector<IllustrateData*> views{&view};
    ox::oxPointer<IllustrateStreamedDatabase> holder(new IllustrateStreamedDatabase);
    holder->swapContent(views);
    ok &= writeSeed(folder + "/views_6_30", streamOf(holder.get(), ox::oxStreamVersion(6, 30)));
    holder->swapContent(views);

    test::ViewRecordSpec old;
    old.thumbnail = {8, 2, 1};
    old.hidden = {1, 2};
    old.transformations = {{{2}, 1}};
    old.cutPlanes = {{5, "Cut", {3, 1}}};
    old.measurements = {{7, "gap", 1, 2}};
    old.differences = {{1, "Steel", false, {4}, {}}};
    old.tags = {{"Front", {1}}, {"Front", {2}}};
    for (const uint32_t version : {0x60009u, 0x60014u, 0x60018u, 0x60019u, 0x6001Du})
        ok &= writeSeed(folder + QString("/views_%1_%2").arg(version >> 16).arg(version & 0xFFFF),
                        test::viewsStream(version, {old}));

    ox::oxPointer<IllustrateStreamedExportSettings> settings(new IllustrateStreamedExportSettings);
    IllustrateExportSettings::BOMExportSettings bom;
    bom.columns = QStringList{"Name", "Mass"};
    settings->editSettings().setBOMExportSettings(bom);
    ok &= writeSeed(folder + "/settings_6_30", streamOf(settings.get(), ox::oxStreamVersion(6, 30)));
    ok &= writeSeed(folder + "/settings_6_9", streamOf(settings.get(), ox::oxStreamVersion(6, 9)));
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    ox::initializeOxSystem(ox::InitType::SystemFull);
    kyd::kydInitializeKernelLibrary();
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString documents = root + "/fuzz_ProjectDocument", legacy = root + "/fuzz_LegacyDMDatabase";
    const QString illustrate = root + "/fuzz_IllustrateStreams";
    if (!QDir().mkpath(documents) || !QDir().mkpath(legacy) || !QDir().mkpath(illustrate))
        return 1;
    const bool ok = writeDocuments(documents) && writeLegacySections(legacy) && writeIllustrateStreams(illustrate);
    kyd::kydTerminateKernelLibrary();
    return ok ? 0 : 1;
}
