/*
 * Builds the bytes of a project document: helpers make each section, soundSections gathers them in
 * a fixed order, and assemble puts a header and an index in front with computed offsets. Scene,
 * database, views and export settings are real objects saved through oxQStream, while the actions
 * section is written by hand with QDataStream. To craft a bad case, a test alters one section's
 * bytes, with patch32 at an offset from instanceRecord for example, or replaces a section before
 * assembling.
 */
#pragma once

// Builders of project documents in memory, section by section, so that
// every crafted case is one small change of a sound document.

#include "kernel/document/kydDMStreamedDatabase.h"
#include "kernel/document/kydDocument.h"
#include "kernel/document/oxQStream.h"
#include "kernel/illustrate/IllustrateStreamedDatabase.h"
#include "kernel/illustrate/IllustrateStreamedExportSettings.h"

#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/nodes/oxNode.h"

#include <QtCore/QBuffer>
#include <QtCore/QDataStream>
#include <QtCore/QFile>
#include <QtCore/QtEndian>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kyd::test {

// The buffer writes straight into bytes, and every object becomes a top-level one in the order
// given. A scene section with two of them is how a test builds a document the reader must refuse.
inline QByteArray saveObjects(const std::vector<ox::oxObject*>& objects,
                              ox::oxStreamVersion version = ox::oxStreamVersion::fromPacked(ox::oxStreamVersionNewest))
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    oxQStream stream;
    stream.SetVersion(version);
    for (ox::oxObject* object : objects)
        stream.InsertTopLevel(object);
    EXPECT_TRUE(stream.Save(buffer));
    return bytes;
}

inline QByteArray sceneSection(const std::string& name = kydDocument::kAssemblyRoots)
{
    ox::oxPointer<ox::oxNode> node(new ox::oxNode);
    node->SetName(name);
    return saveObjects({node.get()});
}

// Components 1 "C1" and instances 1 "I1" (root) and 2 "I2" (child of 1),
// both of component 1.
struct SmallDatabase {
    // Ids are the table indices, so the tables are made large enough before any slot is touched,
    // and instanciateData comes before details is used. The link between 1 and 2 is stored at both
    // ends, as parentId and in children, and a test that adds instances has to keep both in step.
    SmallDatabase()
    {
        EXPECT_TRUE(components.makeAddressable(1) && instances.makeAddressable(2));
        components[1].instanciateData();
        components[1].details->name = "C1";
        for (uint32_t id : {1u, 2u}) {
            instances[id].instanciateData();
            instances[id].componentId = oxDMComponentId(1);
            instances[id].details->name = "I" + std::to_string(id);
        }
        instances[2].parentId = oxDMInstanceId(1);
        instances[1].details->children.push_back(oxDMInstanceId(2));
    }
    kydCacheItems files;
    kydDMStreamedDatabase::ComponentTable components;
    kydDMStreamedDatabase::InstanceTable instances;
};

inline QByteArray databaseSection(SmallDatabase& database,
                                  ox::oxStreamVersion version = ox::oxStreamVersion::fromPacked(ox::oxStreamVersionNewest))
{
    ox::oxPointer<kydDMStreamedDatabase> object(new kydDMStreamedDatabase);
    // The tables are lent to the streamed object by swapping and swapped back after the save. The
    // caller's database is therefore unchanged on return and can be saved again for the next case.
    object->swapContent(database.files, database.components, database.instances);
    kydDMStreamedDatabase::InitializeStreamer(oxDMComponentId(), oxDMInstanceId(), ProjectVersion(4, 1));
    const QByteArray bytes = saveObjects({object.get()}, version);
    object->swapContent(database.files, database.components, database.instances);
    return bytes;
}

// The offset of the instance record named name: id, component, parent, flag,
// then the name.
inline int instanceRecord(const QByteArray& section, const std::string& name)
{
    // The marker is the name as stored, a 4-byte little-endian length and then the characters:
    // "I1" is 02 00 00 00 49 31. Searching with the length keeps a longer name that merely
    // contains these characters from matching. The 13 bytes before it are three 4-byte numbers and
    // the one-byte flag.
    QByteArray marker(4, '\0');
    qToLittleEndian<quint32>(quint32(name.size()), marker.data());
    marker += QByteArray::fromStdString(name);
    const int at = section.indexOf(marker);
    EXPECT_GE(at, 13) << name;
    return at - 13;
}

// Overwrites four bytes in place, so the size and all later offsets stay as they were. Asking for
// writable data detaches the array, and copies that shared its bytes keep the old value.
inline void patch32(QByteArray& bytes, int offset, uint32_t value)
{
    qToLittleEndian<quint32>(value, bytes.data() + offset);
}

// A database section without converted files in the form of an older
// document: the old block (legacy, e.g. an empty count) before the files'
// count, and the 80 trailing bytes; the record's size grows with them.
inline QByteArray oldDatabaseForm(QByteArray section, const QByteArray& legacy, bool trailing)
{
    const QByteArray type = "kyd.kydDMStreamedDatabase";
    // The record's size is the 4-byte number directly after the type name.
    const int sizeAt = section.indexOf(type) + type.size();
    EXPECT_GT(sizeAt, type.size());
    // With no converted files, their count is the last four bytes of the section. The old block
    // must go in before the trailing bytes are appended, or this position would fall inside them.
    // An empty count of 4 bytes and the 80 trailing ones raise the record's size by 84.
    section.insert(section.size() - 4, legacy);
    if (trailing)
        section.append(QByteArray(80, '\0'));
    const int added = legacy.size() + (trailing ? 80 : 0);
    patch32(section, sizeAt, qFromLittleEndian<quint32>(section.constData() + sizeAt) + uint32_t(added));
    return section;
}

inline QByteArray actionsSection(const QList<QPair<QString, QString>>& states, bool withFrame, int countOverride = -1)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_4_6);
    // A countOverride of zero or more replaces the true number of pairs, so the count can claim
    // more than is written. The default of -1 keeps it honest.
    stream << quint32(countOverride >= 0 ? quint32(countOverride) : quint32(states.size()));
    for (const auto& [name, state] : states)
        stream << name << state;
    if (withFrame) {
        const float frame[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
        // The nine floats go out as 36 raw bytes in the machine's own order, without a length in
        // front, unlike the strings before them, which QDataStream writes with a big-endian
        // length.
        stream.writeRawData(reinterpret_cast<const char*>(frame), 36);
    }
    return bytes;
}

inline QByteArray viewsSection()
{
    ox::oxPointer<IllustrateStreamedDatabase> views(new IllustrateStreamedDatabase);
    return saveObjects({views.get()});
}

inline QByteArray exportSection()
{
    ox::oxPointer<IllustrateStreamedExportSettings> settings(new IllustrateStreamedExportSettings);
    return saveObjects({settings.get()});
}

using Sections = std::vector<std::pair<uint32_t, QByteArray>>;

// Header text, index and sections, offsets computed.
inline QByteArray assemble(const std::string& header, const Sections& sections)
{
    // The header always takes 32 bytes: a shorter text is filled with zeros, a longer one cut.
    QByteArray bytes = QByteArray::fromStdString(header).leftJustified(32, '\0', true);
    QByteArray index(int(4 + 20 * sections.size()), '\0');
    qToLittleEndian<quint32>(quint32(sections.size()), index.data());
    // Each index entry has 20 bytes: type (4), offset (8) and size (8), all little-endian. Offsets
    // count from the start of the file, so with six sections the first begins at 32 + 4 + 6 * 20 =
    // 156.
    uint64_t offset = 32 + uint64_t(index.size());
    for (size_t i = 0; i < sections.size(); ++i) {
        char* entry = index.data() + 4 + 20 * i;
        qToLittleEndian<quint32>(sections[i].first, entry);
        qToLittleEndian<quint64>(offset, entry + 4);
        qToLittleEndian<quint64>(uint64_t(sections[i].second.size()), entry + 12);
        offset += uint64_t(sections[i].second.size());
    }
    bytes += index;
    for (const auto& section : sections)
        bytes += section.second;
    return bytes;
}

inline Sections soundSections(SmallDatabase& database, bool illustrate = true)
{
    // Tests reach sections by position, 0 for the scene, 1 for the database and 3 for the actions,
    // so this order must stay.
    Sections sections{{kydDocument::SECTION_3D, sceneSection()},
                      {kydDocument::SECTION_DATABASE, databaseSection(database)},
                      {kydDocument::SECTION_SCREENSHOT, QByteArray("not read")},
                      {kydDocument::SECTION_ACTIONS, actionsSection({{"a", "1"}}, true)}};
    if (illustrate) {
        sections.push_back({kydDocument::SECTION_ILLUSTRATE, viewsSection()});
        sections.push_back({kydDocument::SECTION_EXPORT_SETTINGS, exportSection()});
    }
    return sections;
}

// Returns void because the ASSERT macros need it. A failed assertion leaves only this function,
// and the calling test carries on.
inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file that cannot be opened gives the same empty array as an empty file.
inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace kyd::test
