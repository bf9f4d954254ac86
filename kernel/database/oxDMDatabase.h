#pragma once

#include "kernel/database/ComponentData.h"
#include "kernel/database/DMUChunkVector.h"
#include "kernel/database/InstanceData.h"
#include "kernel/database/oxDMComponentId.h"
#include "kernel/database/oxDMInstanceId.h"
#include "kernel/kydKernelApi.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/stream/oxStreamVersion.h"
#include "system/oxVariant.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QDomElement;
class QXmlStreamReader;

namespace ox {
class oxSemanticMetaData;
}

namespace kyd {

class kydDMComponentVisitor;
class kydDMInstanceVisitor;

// The in-memory model: components (loaded parts and assembly nodes) and the
// instances that place them in a tree, with names, metadata and
// reachability. Ids start at 1 and are never reused until clearDatabase.
//
// Invariants every operation keeps: a used instance names a used component,
// which lists it once in instanceIds with the record's address at the same
// position in instances; a component whose last instance goes is removed
// with it; a used instance has parentId 0 or a used parent that lists it
// among its children, and no instance is its own ancestor.
//
// Failures answer 0, false or empty with a DEBUG record (empty category,
// translated in the context "Logs"); nothing throws. Takes no lock: one thread
// changes it at a time, readers run only while nothing changes it.
class KYD_KERNEL_API oxDMDatabase {
public:
    // How a display name is made for an instance (getInstanceName).
    class KYD_KERNEL_API InstanceNamingPolicy {
    public:
        enum Type : int32_t {
            INSTANCE_NAME = 0,
            COMPONENT_AND_INSTANCE_NAME = 1,
            COMPONENT_NAME = 2,
            INSTANCE_METADATA = 3,
            COMPONENT_METADATA = 4,
            COMPONENT_ID = 5,
            INSTANCE_ID = 6,
        };

        InstanceNamingPolicy() = default;
        InstanceNamingPolicy(Type type, std::string pattern) : type(type), pattern(std::move(pattern)) {}

        Type type = INSTANCE_NAME;
        // The metadata key of types 3 and 4.
        std::string pattern;
    };

    using InstanceTable = DMUChunkVector<InstanceData>;
    using ComponentTable = DMUChunkVector<ComponentData>;

    oxDMDatabase();
    oxDMDatabase(const oxDMDatabase&) = delete;
    oxDMDatabase& operator=(const oxDMDatabase&) = delete;
    virtual ~oxDMDatabase();

    // Back to the empty state; the naming policy and the file version stay.
    void clearDatabase();

    oxDMComponentId getCurrentComponentId() const { return oxDMComponentId(mCurrentComponentId); }
    oxDMInstanceId getCurrentInstanceId() const { return oxDMInstanceId(mCurrentInstanceId); }
    uint32_t getMaxComponentId() const;
    // One more than the highest instance id handed out; never lowered by removals.
    uint32_t getNbInstances() const { return uint32_t(mNbInstances); }
    uint64_t getNbComponents() const { return mNbComponents; }
    const ox::oxStreamVersion& getCurrentFileVersion() const { return mCurrentFileVersion; }
    const ComponentTable& getComponentDataMap() const { return mComponentDataMap; }
    const InstanceTable& getInstanceDataMap() const { return mInstanceDataMap; }
    // Moves with every operation that may change an instance record (its
    // use, parent, children or reachability); never moves back.
    uint64_t getInstanceRevision() const { return mInstanceRevision; }

    // Components. createComponent answers 0 when the table cannot grow.
    oxDMComponentId createComponent(ox::oxSemanticMetaData* metadata, bool unreachable);
    bool updateComponent(oxDMComponentId id, ox::oxSemanticMetaData* metadata, bool unreachable);
    // Marks a component not visible (or visible again); false for a slot not in use.
    bool setComponentHidden(oxDMComponentId id, bool hidden);
    // Every instance of the component with its descendants, and every
    // component left without instances; removedComponents is appended to.
    bool removeComponent(oxDMComponentId id, std::vector<oxDMInstanceId>& removedInstances,
                         std::vector<oxDMComponentId>& removedComponents);
    // Moves every instance of from to to and removes from. Refused, with
    // nothing changed, unless every instance of from is live, childless and
    // names from, and from and to are two different live components.
    bool changeComponents(oxDMComponentId from, oxDMComponentId to);
    bool getComponentName(oxDMComponentId id, QString& name) const;
    bool getComponentMetaData(oxDMComponentId id, ox::oxVariantMapImpl& metadata) const;
    const std::vector<oxDMInstanceId>& getComponentInstanceIds(oxDMComponentId id, bool warn) const;
    void getComponentInstanceIds(oxDMComponentId id, std::vector<oxDMInstanceId>& ids) const;
    uint32_t getComponentInstanceCount(oxDMComponentId id) const;
    oxDMInstanceId getComponentFirstInstanceId(oxDMComponentId id) const;
    bool isComponentVisible(oxDMComponentId id) const;

    // Instances. The metadata is moved in: the caller's map is left empty.
    // Answers 0 (the id is used up all the same) for a component that is not
    // live or when the table cannot grow.
    oxDMInstanceId createInstance(oxDMComponentId component, const std::string& name, ox::oxVariantMapImpl& metadata);
    // A parent that fails the valid-id test makes the child a root. Refused:
    // a child that is not live or already has a parent, and a parent that is
    // the child or one of its descendants.
    bool addChildInstanceToParent(oxDMInstanceId child, oxDMInstanceId parent);
    // The same on any instance table; isRoot tells that the parent was not
    // valid and nothing was linked.
    static bool AddChildInstanceToParent(InstanceTable& table, oxDMInstanceId child, oxDMInstanceId parent,
                                         bool& isRoot);
    // The instance and its whole sub-tree; removed is appended to.
    bool removeInstance(oxDMInstanceId id, std::vector<oxDMInstanceId>& removed);
    oxDMComponentId getComponentId(oxDMInstanceId id) const;
    oxDMInstanceId getParentInstanceId(oxDMInstanceId id) const;
    bool isReachableInstance(oxDMInstanceId id) const;
    void setReachableInstance(oxDMInstanceId id, bool reachable);

    // Names and metadata.
    void getInstanceName(const oxDMInstanceId& id, QString& name, const QString& defaultText,
                         const InstanceNamingPolicy* policy) const;
    void getInstanceName(const oxDMInstanceId& id, const InstanceData& data, QString& name,
                         const QString& defaultText, const InstanceNamingPolicy* policy) const;
    const InstanceNamingPolicy& getDefaultInstanceNamingPolicy() const { return mDefaultInstanceNamingPolicy; }
    bool getMetadataValue(oxDMInstanceId id, const std::string& key, ox::oxVariant& value) const;
    void getInstanceMetaData(oxDMInstanceId id, ox::oxVariantMapImpl& componentMetadata,
                             ox::oxVariantMapImpl& instanceMetadata, std::string* name, bool* unreachable,
                             oxDMComponentId* component) const;

    // Whole tables, for saving and loading documents.
    void getDatabaseComponents(ComponentTable& components, InstanceTable& instances) const;
    // Takes the tables over (they are left empty); false when the database's
    // own tables cannot grow to hold them.
    bool importDB(ComponentTable& components, InstanceTable& instances);
    static bool LinkInstancesToComponents(InstanceTable& instances, ComponentTable& components);
    static void RestoreIterators(ComponentTable& components, InstanceTable& instances);

    // The XML model database of project documents before 2.8, read into
    // free-standing tables; each reader starts on its element's start tag and
    // ends on its end tag. Ids read are shifted by the offsets. The input is
    // untrusted: an id that overflows when shifted, that repeats, or that
    // lies further above the ids the input can justify (kLegacyIdSlack plus
    // the characters read) fails the read. Nested instances are read without
    // recursion, at most ox::oxBaseStream::kMaxNodeNesting levels deep (the
    // bound of a scene stream's nodes): deeper instances fail the read, with
    // their depth in words for the user in refusal. major and minor are the
    // document's version.
    static constexpr uint32_t kLegacyIdSlack = 1u << 20;
    [[nodiscard]] static bool ReadComponents(QXmlStreamReader& reader, ComponentTable& components,
                                             uint32_t componentOffset, int major, int minor);
    [[nodiscard]] static bool ReadInstances(QXmlStreamReader& reader, InstanceTable& instances,
                                            uint32_t instanceOffset, uint32_t componentOffset, int major, int minor,
                                            std::string* refusal = nullptr);
    // Layers carry nothing the viewer uses: these do nothing.
    static bool ReadLayers(QXmlStreamReader& reader, oxDMInstanceId instance, int major, int minor);
    static bool ReadLayer(QXmlStreamReader& reader, oxDMInstanceId instance, const ox::oxStreamVersion& version);
    static bool readLayer(const QDomElement& element, oxDMInstanceId instance, const ox::oxStreamVersion& version);

    // Tree queries. Walks use explicit stacks, and no walk or climb takes
    // more steps than the instance table has slots.
    const std::vector<oxDMInstanceId>& getRootInstanceIds() const { return mRootInstanceIds; }
    void getRootInstanceIds(std::vector<oxDMInstanceId>& roots) const { roots = mRootInstanceIds; }
    const std::vector<oxDMInstanceId>& getChildInstanceIds(oxDMInstanceId id) const;
    void getChildInstanceIds(oxDMInstanceId id, std::vector<oxDMInstanceId>& children, bool withUnreachable) const;
    void getLeavesInstanceIds(oxDMInstanceId id, std::vector<oxDMInstanceId>& leaves) const;
    void getAllLeafsInstanceIds(std::vector<oxDMInstanceId>& leaves) const;
    void getAllInstanceIds(std::vector<oxDMInstanceId>& ids, bool withUnreachable, bool leavesOnly) const;
    void getInstanceGenealogy(oxDMInstanceId id, std::vector<oxDMInstanceId>& ancestors) const;
    void getVisibleInstances(const std::vector<oxDMInstanceId>& in, std::vector<oxDMInstanceId>& out) const;
    void getMinimumInstanceIds(const std::vector<oxDMInstanceId>& in, std::vector<oxDMInstanceId>& out) const;
    void visitInstances(oxDMInstanceId id, kydDMInstanceVisitor* visitor) const;
    void visitInstances(kydDMInstanceVisitor* visitor) const;
    void visitComponents(kydDMComponentVisitor* visitor) const;

protected:
    // The manager sets the default naming policy.
    friend class oxDMManager;

    oxDMComponentId generateComponentId();
    oxDMInstanceId generateInstanceId();
    static ox::oxPointer<ox::oxSemanticMetaData> mergeMetadatas(ox::oxPointer<ox::oxSemanticMetaData>& target,
                                                               ox::oxPointer<ox::oxSemanticMetaData>& source);
    void getInstanceNameImplementation(oxDMInstanceId id, std::string& name, const InstanceNamingPolicy& policy,
                                       const InstanceData* instance, const ComponentData* component) const;
    void setDefaultInstanceNamingPolicy(const InstanceNamingPolicy& policy) { mDefaultInstanceNamingPolicy = policy; }

    // The legacy XML readers of single elements (see ReadComponents); the
    // running maxima are raised to every id read.
    [[nodiscard]] static bool ReadComponent(QXmlStreamReader& reader, ComponentTable& components,
                                            uint32_t componentOffset, oxDMComponentId& maximum,
                                            const ox::oxStreamVersion& version);
    [[nodiscard]] static bool ReadInstance(QXmlStreamReader& reader, InstanceTable& instances, oxDMInstanceId parent,
                                           uint32_t instanceOffset, uint32_t componentOffset,
                                           oxDMInstanceId& maximum, const ox::oxStreamVersion& version,
                                           std::string* refusal = nullptr);
    [[nodiscard]] static bool ReadMetaData(const QXmlStreamReader& reader, ox::oxSemanticMetaData& metadata,
                                           const ox::oxStreamVersion& version);
    // The same on an element tree; ids are bounded by kLegacyIdSlack alone.
    [[nodiscard]] static bool readComponent(const QDomElement& element, ComponentTable& components,
                                            uint32_t componentOffset, oxDMComponentId& maximum,
                                            const ox::oxStreamVersion& version);
    [[nodiscard]] static bool readMetaData(const QDomElement& element, ox::oxSemanticMetaData& metadata,
                                           const ox::oxStreamVersion& version);
    // The "major" and "minor" attributes into the current file version;
    // false with a translated message appended to error.
    [[nodiscard]] bool readVersion(const QDomElement& element, QString& error);

private:
    bool isValidInstance(uint32_t id) const { return isUsedSlot(mInstanceDataMap, id); }
    bool isValidComponent(uint32_t id) const { return isUsedSlot(mComponentDataMap, id); }
    // Frees a component whose last instance went.
    void releaseComponent(ComponentData& component);
    // The pre-order walk behind both visitInstances.
    void visitFrom(const std::vector<oxDMInstanceId>& starts, kydDMInstanceVisitor* visitor) const;

    uint64_t mNbInstances = 1;
    uint64_t mNbComponents = 0;
    ComponentTable mComponentDataMap;
    InstanceTable mInstanceDataMap;
    std::vector<oxDMInstanceId> mRootInstanceIds;
    InstanceNamingPolicy mDefaultInstanceNamingPolicy;
    uint32_t mCurrentComponentId = 0;
    uint32_t mCurrentInstanceId = 0;
    ox::oxStreamVersion mCurrentFileVersion;
    uint64_t mInstanceRevision = 1;
};

} // namespace kyd
