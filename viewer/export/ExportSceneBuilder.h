#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/database/oxDMComponentId.h"
#include "kernel/database/oxDMInstanceId.h"

#include "scenegraph/core/oxPointer.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ox {
class oxIndexBuffer;
class oxInstanceDefId;
class oxObject;
class oxSpatial;
class oxVertexBuffer;
} // namespace ox

namespace kyd {

class oxDMIApplication;

// One file of an export: where it goes (UTF-8) and what it holds.
struct KYD_VIEWER_API ExportQueueEntry {
    std::string path;
    ox::oxPointer<ox::oxSpatial> spatial;
};

// Builds the copy of the displayed model that an export writes, on the GUI
// thread: database names and attributes, one instance definition per
// distinct part, the chosen level of detail, cloned states and buffers of
// their own. The copy shares no object with the displayed scene, so the
// export thread may write and release it while frames draw.
class KYD_VIEWER_API ExportSceneBuilder {
public:
    // simplified: level 1 of the level-of-detail nodes instead of level 0.
    // Leaf files, when asked for, are appended to queue.
    ExportSceneBuilder(oxDMIApplication* application, bool simplified, std::vector<ExportQueueEntry>& queue);
    ~ExportSceneBuilder();
    ExportSceneBuilder(const ExportSceneBuilder&) = delete;
    ExportSceneBuilder& operator=(const ExportSceneBuilder&) = delete;

    // -2 when the model root itself is copied (it becomes "Root"), -1 when
    // its only child is.
    void setStartDepth(int depth) { mDepth = depth; }
    // Every leaf part goes to "<folder>/leaf_<n>.<extension>".
    void setLeafFiles(const std::string& folder, const std::string& baseName, const std::string& extension);

    // Null for an ignored node, a node the database does not know, a missing
    // level of detail or a kind that cannot be copied.
    ox::oxPointer<ox::oxSpatial> buildExportNode(ox::oxSpatial* spatial, oxDMInstanceId instance, bool& unreachable,
                                                 bool& leafBelow);
    // Every node of the copy gets instance metadata; equal parts of one
    // component share one definition.
    void assignInstanceDefinitions(ox::oxSpatial* spatial);
    // Leaf parts go to the queue and are replaced by external references;
    // answers what replaces spatial.
    ox::oxPointer<ox::oxSpatial> splitIntoLeafFiles(ox::oxSpatial* spatial);

    static bool isSameDefinition(const ox::oxSpatial* a, const ox::oxSpatial* b);

private:
    struct Definition {
        ox::oxPointer<ox::oxInstanceDefId> definition;
        const ox::oxSpatial* node = nullptr;
    };
    struct BufferPair {
        ox::oxPointer<ox::oxIndexBuffer> indices;
        ox::oxPointer<ox::oxVertexBuffer> vertices;
    };

    ox::oxPointer<ox::oxSpatial> copyGeometry(ox::oxSpatial* spatial, oxDMInstanceId instance);
    ox::oxObject* clonedState(const ox::oxObject* source, bool texture, oxDMInstanceId instance);
    const BufferPair& copiedBuffers(const ox::oxIndexBuffer* indices, const ox::oxVertexBuffer* vertices);

    oxDMIApplication* mApplication;
    std::vector<ExportQueueEntry>& mQueue;
    int mLevel;
    int mDepth = -2;
    std::map<const ox::oxInstanceDefId*, std::string> mLeafFiles;
    std::map<uint32_t, std::vector<Definition>> mDefinitions;
    std::map<const ox::oxObject*, ox::oxPointer<ox::oxObject>> mClonedStates;
    std::map<std::pair<const ox::oxIndexBuffer*, const ox::oxVertexBuffer*>, BufferPair> mBuffers;
    std::string mLeafFolder;
    std::string mBaseName;
    std::string mLeafExtension;
};

} // namespace kyd
