#pragma once

#include "kernel/database/ComponentData.h"
#include "kernel/database/DMUChunkVector.h"
#include "kernel/database/InstanceData.h"
#include "kernel/database/oxDMComponentId.h"
#include "kernel/database/oxDMInstanceId.h"
#include "kernel/document/ProjectVersion.h"
#include "kernel/kydKernelApi.h"
#include "kernel/loading/kydDMCache.h"

#include "scenegraph/core/oxObject.h"

#include <cstdint>
#include <vector>

namespace kyd {

// Carries the model database (components, instances) and the list of
// converted files through a scene stream: the model-database section of a
// project document. The document swaps its tables in before a save and out
// after a load, so nothing is copied.
//
// A load checks every count and string length against the bytes left, and
// every id: ids must be non-zero, must not repeat, must not pass 2^32 - 1
// once shifted by the start ids, and must stay within what the number of
// records justifies (see kIdsPerRecord), so that one damaged id cannot make
// a table grow by thousands of chunks. Parents are linked once every
// instance is read, so that a parent written after its child keeps it; a
// parent that names no instance of the section, the instance itself or one
// of its descendants fails the load. Every failure marks the stream failed
// with a WARNING record.
class KYD_KERNEL_API kydDMStreamedDatabase : public ox::oxObject {
    OX_DECLARE_RTTI
public:
    using ComponentTable = DMUChunkVector<ComponentData>;
    using InstanceTable = DMUChunkVector<InstanceData>;

    // Ids a section may spread its records over, per record, beyond the first
    // chunk: a model whose user removed most of its instances still reads.
    static constexpr uint64_t kIdsPerRecord = 8;

    // Ids [first, end) of the instance table, with their records' bytes and
    // how many are used: a save sizes and writes the table in such parts.
    struct SizedPart {
        uint64_t first = 0;
        uint64_t end = 0;
        int64_t bytes = 0;
        uint32_t count = 0;
    };

    kydDMStreamedDatabase();
    ~kydDMStreamedDatabase() override;

    OX_NO_CONTROLLERS_NO_NAME()

    // Exchanges the three containers with the caller's; counts go back to 0.
    void swapContent(kydCacheItems& files, ComponentTable& components, InstanceTable& instances);

    // Process-wide: set just before one section is streamed. Read ids are
    // shifted by the start ids; the version selects the old blocks.
    static void InitializeStreamer(oxDMComponentId startComponent, oxDMInstanceId startInstance,
                                   const ProjectVersion& version);
    // Why the last load since InitializeStreamer refused the section, in
    // words for the user; empty when it did not.
    static const std::string& LastRefusal();

    // Why a load would refuse the section these tables save to (instances
    // nested deeper than a scene may, ids further apart than the records
    // justify, metadata nested deeper than a reader takes, an instance of no
    // component, parents that form no tree), in words for the user; empty
    // when it reads them back. A save asks before it writes anything: the
    // only copy of a project that opened must not become one that does not.
    [[nodiscard]] static std::string SaveRefusal(const ComponentTable& components, const InstanceTable& instances);

    // False when the last load found a record it could not accept, or an
    // instance whose component is not in the section.
    bool isConsistent() const { return mConsistent; }

    void Load(ox::oxBaseStream& stream, ox::oxLink* link) override;
    bool PostLink() override;
    void Save(ox::oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const ox::oxBaseStream& stream) const override;
    bool Equals(const ox::oxRttiInterface* other) const override;
    // A clone starts empty: the containers are not copied.
    bool Clone(ox::oxRttiInterface*& target) const override;

    const ComponentTable& components() const { return mComponents; }
    const InstanceTable& instances() const { return mInstances; }
    const kydCacheItems& files() const { return mFiles; }

private:
    bool loadComponents(ox::oxBaseStream& stream);
    bool loadInstances(ox::oxBaseStream& stream);
    // deepest: the most levels of instances from a root down, counted on the way.
    bool linkParents(const std::vector<uint32_t>& order, uint32_t& deepest);
    bool skipLegacyBlock(ox::oxBaseStream& stream);
    bool loadFiles(ox::oxBaseStream& stream);
    // Counts the used records, which Save writes.
    void recount() const;
    // The sizing's key for a stream: its version and the old blocks it carries.
    static uint32_t sizingKey(const ox::oxBaseStream& stream);
    // Writes the instance records of the last sizing's parts at once, each
    // through a handle of its own on the file the stream writes; false, with
    // nothing written, when the stream writes no named file or was not sized
    // in parts.
    bool writeInstanceParts(ox::oxBaseStream& stream) const;

    kydCacheItems mFiles;
    ComponentTable mComponents;
    InstanceTable mInstances;
    // The size of the last sizing, for the version it was taken at: a save
    // sizes every record twice (before writing, and to check what it wrote),
    // and a million metadata maps are worth walking once.
    mutable int64_t mSizedBytes = -1;
    mutable uint32_t mSizedVersion = 0;
    // The instance table as the last sizing cut it, walked on several threads.
    mutable std::vector<SizedPart> mSizedParts;
    mutable uint32_t mInstanceCount = 0;
    mutable uint32_t mComponentCount = 0;
    uint32_t mLegacySize = 0;
    bool mConsistent = true;
};

} // namespace kyd
