/*
 * Fills free-standing component and instance tables from the XML model, through a stream reader
 * or, for components, an element tree. Both routes for a component meet in the same helpers: the
 * id is checked first, the metadata is gathered next, and the record enters the table last.
 * Instances are stored as soon as their start tag is read and linked to the parent that is still
 * open. They name their component by shifted id alone, without a look at the component table, so
 * both passes need the same component offset. A failed read returns false and leaves the records
 * stored before it in the tables.
 */
#include "kernel/database/oxDMDatabase.h"

#include "kernel/application/kydValueUtils.h"
#include "kernel/database/detail/oxDMLog.h"

#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/stream/oxBaseStream.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QXmlStreamReader>
#include <QtXml/QDomElement>

#include <algorithm>
#include <string>
#include <vector>

namespace kyd {

using detail::logDatabase;

namespace {

// Compared with >=, so a 2.2 document already has its visibility read.
const ox::oxStreamVersion kVisibilityVersion(2, 2);
// Compared with a strict >, so a 2.0 document does not have its hidden attribute read; the first
// version that does is the one after it.
const ox::oxStreamVersion kHiddenVersion(2, 0);

// The id a document's decimal text stands for once shifted by offset. Text
// that is no number counts as 0. False, with a record, when the shifted id
// does not fit 32 bits or lies above what the input justifies: a single
// crafted id would otherwise make a table grow by thousands of chunks.
bool shiftedId(const QString& text, uint32_t offset, uint64_t bound, uint32_t& id, const char* outOfRange)
{
    // toUInt also gives 0 for a number too large for 32 bits. The value is held in 64 bits so that
    // the sum below cannot wrap: offset 4294967290 plus 10 is 4294967300 and is refused, not
    // turned into 4.
    const uint64_t value = text.toUInt();
    // The bound is held against the number as written, before the shift, so a large offset does
    // not use it up.
    if (value > bound || uint64_t(offset) + value > UINT32_MAX) {
        logDatabase(outOfRange, value);
        return false;
    }
    // Written on success only; after a refusal the caller's id keeps its old value.
    id = uint32_t(offset + value);
    return true;
}

// The deepest level of instance elements below the one the reader stands on,
// which is at level: read on to its end tag, keeping nothing.
uint64_t deepestInstanceLevel(QXmlStreamReader& reader, uint64_t level)
{
    // The walk stops once the end tag of the starting element brings level down to this. Started
    // at level 5 with one instance nested inside, level goes 5, 6, 5, 4 and the answer is 6.
    const uint64_t outer = level - 1;
    uint64_t deepest = level;
    while (level > outer) {
        if (!reader.readNextStartElement()) {
            // Broken input has no more end tags to count, so without this exit level would never
            // come down; the depth found so far is the answer.
            if (reader.hasError())
                break;
            --level;
            continue;
        }
        if (reader.name() != QLatin1String("instance")) {
            reader.skipCurrentElement();
            continue;
        }
        deepest = std::max(deepest, ++level);
    }
    return deepest;
}

// The bound grows as the reader advances: 500 characters in, numbers up to 1048576 + 500 = 1049076
// pass.
uint64_t idBound(const QXmlStreamReader& reader)
{
    return uint64_t(oxDMDatabase::kLegacyIdSlack) + uint64_t(reader.characterOffset());
}

QString defaultComponentName(uint32_t id)
{
    return QCoreApplication::translate("oxDMDatabase", "3DTrelk default %1").arg(id, 0, 10, QLatin1Char(' '));
}

// Steps 2 and 3 of a component: its id checked, shifted and new.
bool componentId(const QString& text, const DMUChunkVector<ComponentData>& components, uint32_t offset,
                 uint64_t bound, oxDMComponentId& maximum, uint32_t& id)
{
    if (text.isEmpty()) {
        logDatabase("oxDMDatabase::readComponent failed, empty component id");
        return false;
    }
    if (!shiftedId(text, offset, bound, id, "oxDMDatabase::readComponent failed, component id %1 out of range"))
        return false;
    // The size test comes first because the id may lie past the end of the table. A slot filled
    // before this read began counts as a repeat too.
    if (id < components.size() && components[id].used) {
        logDatabase("oxDMDatabase::readComponent failed, component id %1 read twice", id);
        return false;
    }
    // Raised before the component's metadata is read, so the maximum may name a component that is
    // then never stored.
    if (id > maximum.id)
        maximum = oxDMComponentId(id);
    return true;
}

bool storeComponent(DMUChunkVector<ComponentData>& components, uint32_t id,
                    ox::oxPointer<ox::oxSemanticMetaData> metadata, const QString& name, bool unreachable)
{
    // Has to come before the record is taken by reference, since the id may lie beyond the slots
    // the table has so far.
    if (!components.makeAddressable(id)) {
        logDatabase("oxDMDatabase::readComponent failed, the component table cannot grow to %1", id);
        return false;
    }
    ComponentData& record = components[id];
    record.instanciateData();
    // Stays null for a component without metadata elements, so users of the record must test it.
    record.details->metadata = std::move(metadata);
    record.details->name = name.toUtf8().toStdString();
    record.unreachable = unreachable;
    return true;
}

bool addMetaData(const QString& name, const QString& type, const QString& value, ox::oxSemanticMetaData& metadata)
{
    if (name.isEmpty()) {
        logDatabase("oxDMDatabase::readMetaData failed, metadata name is empty");
        return false;
    }
    // The type is written as a number; text that is not one becomes 0 before the cast. A
    // conversion that ends as UNKNOWN fails the entry, and with it the component and the whole
    // read.
    ox::oxVariant converted = getVariantFromString(value, ox::oxVariant::Type(type.toUInt()));
    if (converted.getType() == ox::oxVariant::UNKNOWN) {
        logDatabase("oxDMDatabase::readMetaData failed, unknown metadata type");
        return false;
    }
    metadata.addAndDestroy(name.toUtf8().toStdString(), converted);
    return true;
}

} // namespace

bool oxDMDatabase::ReadComponents(QXmlStreamReader& reader, ComponentTable& components, uint32_t componentOffset,
                                  int major, int minor)
{
    const ox::oxStreamVersion version(major, minor);
    oxDMComponentId maximum;
    while (reader.readNextStartElement()) {
        if (reader.name() != QLatin1String("component")) {
            reader.skipCurrentElement();
            continue;
        }
        if (!ReadComponent(reader, components, componentOffset, maximum, version)) {
            logDatabase("oxDMDatabase::readDatabase, readComponent failed");
            return false;
        }
    }
    // The loop ends alike on the closing tag and on malformed XML; only the error state tells a
    // complete list from a broken one.
    return !reader.hasError();
}

bool oxDMDatabase::ReadComponent(QXmlStreamReader& reader, ComponentTable& components, uint32_t componentOffset,
                                 oxDMComponentId& maximum, const ox::oxStreamVersion& version)
{
    // Taken before the child loop, which moves the reader on to other elements and their
    // attributes.
    const QXmlStreamAttributes attributes = reader.attributes();
    const QString idText = attributes.value(QLatin1String("id")).toString();
    QString name = attributes.value(QLatin1String("name")).toString();
    bool unreachable = false;
    // From 2.2 on, a missing or non-numeric visibility reads as 0 and makes the component
    // unreachable; in older documents every component starts reachable.
    if (version >= kVisibilityVersion)
        unreachable = attributes.value(QLatin1String("visibility")).toInt() == 0;

    uint32_t id = 0;
    if (!componentId(idText, components, componentOffset, idBound(reader), maximum, id))
        return false;
    // The default name carries the shifted id: id 3 read with offset 100 is named after 103.
    if (name.isEmpty())
        name = defaultComponentName(id);

    ox::oxPointer<ox::oxSemanticMetaData> metadata;
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("metadata")) {
            if (!metadata)
                metadata = new ox::oxSemanticMetaData;
            if (!ReadMetaData(reader, *metadata, version)) {
                logDatabase("oxDMDatabase::readComponent failed, readMetadata failed");
                return false;
            }
        }
        // Needed for metadata elements as well: ReadMetaData looks at attributes only and leaves
        // the reader on the start tag. Without the skip, the element's own end tag would end this
        // loop early.
        reader.skipCurrentElement();
    }
    // Tested before storing, so a component cut off by malformed XML never reaches the table.
    if (reader.hasError())
        return false;
    return storeComponent(components, id, std::move(metadata), name, unreachable);
}

bool oxDMDatabase::ReadMetaData(const QXmlStreamReader& reader, ox::oxSemanticMetaData& metadata,
                                const ox::oxStreamVersion&)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    return addMetaData(attributes.value(QLatin1String("name")).toString(),
                       attributes.value(QLatin1String("type")).toString(),
                       attributes.value(QLatin1String("value")).toString(), metadata);
}

bool oxDMDatabase::ReadInstances(QXmlStreamReader& reader, InstanceTable& instances, uint32_t instanceOffset,
                                 uint32_t componentOffset, int major, int minor, std::string* refusal)
{
    const ox::oxStreamVersion version(major, minor);
    oxDMInstanceId maximum;
    while (reader.readNextStartElement()) {
        if (reader.name() != QLatin1String("instance")) {
            reader.skipCurrentElement();
            continue;
        }
        // The default parent id marks a top-level instance, which is stored without a link. The
        // maximum is shared by all top-level instances of this call.
        if (!ReadInstance(reader, instances, oxDMInstanceId(), instanceOffset, componentOffset, maximum, version,
                          refusal)) {
            logDatabase("oxDMDatabase::readDatabase, readInstance failed");
            return false;
        }
    }
    return !reader.hasError();
}

bool oxDMDatabase::ReadInstance(QXmlStreamReader& reader, InstanceTable& instances, oxDMInstanceId parent,
                                uint32_t instanceOffset, uint32_t componentOffset, oxDMInstanceId& maximum,
                                const ox::oxStreamVersion& version, std::string* refusal)
{
    // The instance elements still open, innermost last: nesting as deep as
    // the input makes costs memory, never the call stack.
    std::vector<oxDMInstanceId> open;

    // Reads the instance element the reader stands on, below parent.
    const auto start = [&](oxDMInstanceId parentId) {
        const QXmlStreamAttributes attributes = reader.attributes();
        const QString idText = attributes.value(QLatin1String("id")).toString();
        const QString refText = attributes.value(QLatin1String("ref")).toString();
        const bool hidden =
            version > kHiddenVersion && attributes.value(QLatin1String("hidden")).toInt() != 0;
        if (idText.isEmpty()) {
            logDatabase("oxDMDatabase::readInstance failed, instance id is empty");
            return false;
        }
        if (refText.isEmpty()) {
            logDatabase("oxDMDatabase::readInstance failed, component ref is empty");
            return false;
        }
        // One bound serves both the id and the ref, as the reader does not move between them.
        const uint64_t bound = idBound(reader);
        uint32_t id = 0;
        // 0 stays 0 (and fails below): it is never shifted onto a real id.
        if (!shiftedId(idText, idText.toUInt() == 0 ? 0 : instanceOffset, bound, id,
                       "oxDMDatabase::readInstance failed, instance id %1 out of range"))
            return false;
        if (id > maximum.id)
            maximum = oxDMInstanceId(id);
        // Catches a written 0 as well as text that is no number. With offset 100, id 5 becomes
        // 105, while 0 stays 0 and is refused.
        if (id == 0) {
            logDatabase("oxDMDatabase::readInstance failed, instance id is 0");
            return false;
        }
        if (id < instances.size() && instances[id].used) {
            logDatabase("oxDMDatabase::readInstance failed, instance id %1 read twice", id);
            return false;
        }
        uint32_t component = 0;
        if (!shiftedId(refText, componentOffset, bound, component,
                       "oxDMDatabase::readInstance failed, component ref %1 out of range"))
            return false;
        // The table grows here, before the reference below is taken; linking to the parent does
        // not grow it, so the reference holds to the end.
        if (!instances.makeAddressable(id)) {
            logDatabase("oxDMDatabase::readInstance failed, the instance table cannot grow to %1", id);
            return false;
        }
        InstanceData& record = instances[id];
        record.componentId = oxDMComponentId(component);
        record.instanciateData();
        if (parentId.id != 0) {
            bool isRoot = false;
            // isRoot would mean that the parent's slot is not in use. The static form reports that
            // as success, but here it would silently lose the nesting, so it counts as failure.
            if (!AddChildInstanceToParent(instances, oxDMInstanceId(id), parentId, isRoot) || isRoot) {
                logDatabase("oxDMDatabase::readInstance failed, addChildInstanceToParent failed");
                return false;
            }
        }
        if (version > kHiddenVersion)
            record.unreachable = hidden;
        // Pushed only after every check has passed, so a failed start leaves the parent as the
        // last entry.
        open.push_back(oxDMInstanceId(id));
        return true;
    };

    if (!start(parent))
        return false;
    // Other elements are skipped whole, so each end tag met here closes the last open instance.
    // For instance 1 holding 2 and 3, the stack runs 1; 1,2; 1; 1,3; 1; empty. The reader then
    // stands on the end tag of 1, ready for the caller's next sibling.
    while (!open.empty()) {
        if (!reader.readNextStartElement()) {
            if (reader.hasError())
                return false;
            open.pop_back(); // the end tag of the innermost instance
            continue;
        }
        if (reader.name() != QLatin1String("instance")) {
            reader.skipCurrentElement();
            continue;
        }
        // The instance tree becomes nodes that every walk of the scene
        // recurses through, and a document saved from it would not open:
        // it takes no more levels than a scene stream does.
        if (open.size() >= ox::oxBaseStream::kMaxNodeNesting) {
            // The refused element would be one level below those open. With a limit of 3 and three
            // open, it is level 4; two more nested inside it make the reported depth 6. Only this
            // branch is measured, not later siblings.
            const uint64_t deepest = deepestInstanceLevel(reader, open.size() + 1);
            logDatabase("oxDMDatabase::readInstance failed, instances nest %1 levels deep", deepest);
            if (refusal)
                *refusal = "instances nest " + std::to_string(deepest) + " levels deep, more than " +
                           std::to_string(ox::oxBaseStream::kMaxNodeNesting);
            return false;
        }
        // The parent id goes in by value, because the push inside start may move the stack's
        // storage.
        if (!start(open.back())) {
            logDatabase("oxDMDatabase::readInstance failed, reading a child instance of %1 failed", open.back().id);
            return false;
        }
    }
    return true;
}

// The reader is not moved, so a caller looping over elements still stands on the start tag and has
// to skip it itself.
bool oxDMDatabase::ReadLayers(QXmlStreamReader&, oxDMInstanceId, int, int)
{
    return true;
}

bool oxDMDatabase::ReadLayer(QXmlStreamReader&, oxDMInstanceId, const ox::oxStreamVersion&)
{
    return true;
}

bool oxDMDatabase::readLayer(const QDomElement&, oxDMInstanceId, const ox::oxStreamVersion&)
{
    return true;
}

bool oxDMDatabase::readComponent(const QDomElement& element, ComponentTable& components, uint32_t componentOffset,
                                 oxDMComponentId& maximum, const ox::oxStreamVersion& version)
{
    const QString idText = element.attribute(QStringLiteral("id"));
    QString name = element.attribute(QStringLiteral("name"));
    bool unreachable = false;
    if (version >= kVisibilityVersion)
        unreachable = element.attribute(QStringLiteral("visibility")).toInt() == 0;

    uint32_t id = 0;
    // An element tree has no read position to widen the bound, so numbers above 1048576 are
    // refused whatever the size of the document.
    if (!componentId(idText, components, componentOffset, kLegacyIdSlack, maximum, id))
        return false;
    if (name.isEmpty())
        name = defaultComponentName(id);

    ox::oxPointer<ox::oxSemanticMetaData> metadata;
    // Visits direct children named metadata only, so nothing has to be skipped as in the stream
    // form.
    for (QDomElement child = element.firstChildElement(QStringLiteral("metadata")); !child.isNull();
         child = child.nextSiblingElement(QStringLiteral("metadata"))) {
        if (!metadata)
            metadata = new ox::oxSemanticMetaData;
        if (!readMetaData(child, *metadata, version)) {
            logDatabase("oxDMDatabase::readComponent failed, readMetadata failed");
            return false;
        }
    }
    return storeComponent(components, id, std::move(metadata), name, unreachable);
}

bool oxDMDatabase::readMetaData(const QDomElement& element, ox::oxSemanticMetaData& metadata,
                                const ox::oxStreamVersion&)
{
    return addMetaData(element.attribute(QStringLiteral("name")), element.attribute(QStringLiteral("type")),
                       element.attribute(QStringLiteral("value")), metadata);
}

bool oxDMDatabase::readVersion(const QDomElement& element, QString& error)
{
    const QString major = element.attribute(QStringLiteral("major"));
    const QString minor = element.attribute(QStringLiteral("minor"));
    // Messages are appended to error, so text the caller already gathered there is kept.
    if (major.isEmpty() || minor.isEmpty()) {
        error += QCoreApplication::translate("Deprecated", "oxipc file format, Error reading major-minor version of file");
        return false;
    }
    bool ok = false;
    const int majorNumber = major.toInt(&ok, 10);
    if (!ok) {
        error += QCoreApplication::translate("Deprecated", "oxipc file format, Error reading major version of file");
        return false;
    }
    const int minorNumber = minor.toInt(&ok, 10);
    if (!ok) {
        error += QCoreApplication::translate("Deprecated", "oxipc file format, Error reading minor version of file");
        return false;
    }
    // Reached only when both numbers parse: major 2 with minor 7x fails above and leaves the
    // earlier version in place.
    mCurrentFileVersion.SetVersion(majorNumber, minorNumber);
    return true;
}

} // namespace kyd
