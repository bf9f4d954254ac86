/*
 * Copies the displayed scene into a separate tree for export, gives equal parts a common
 * definition, and can move leaves into files of their own. buildExportNode makes the copy and
 * attaches a temporary record to each spatial it returns; assignInstanceDefinitions reads those
 * records to find repeated parts; splitIntoLeafFiles then replaces marked leaves by references and
 * queues their contents for writing. The three steps depend on each other in that order. States
 * and buffers are cloned once per source and shared between copies, which later lets geometry be
 * compared by buffer address.
 */
#include "viewer/export/ExportSceneBuilder.h"

#include "viewer/export/ExportTmpMetadata.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/model/oxDMManager.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/metadata/oxInstanceDefId.h"
#include "scenegraph/metadata/oxInstanceMetaData.h"
#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"
#include "scenegraph/nodes/oxXRefNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"

namespace kyd {

namespace {

// The depth moves on entry and back on every way out.
class DepthScope {
public:
    // mDepth is declared before mCounter and so takes the incremented value first. It stays fixed
    // for this call while nested scopes move the counter.
    explicit DepthScope(int& depth) : mDepth(++depth), mCounter(depth) {}
    ~DepthScope() { --mCounter; }
    int depth() const { return mDepth; }

private:
    int mDepth;
    int& mCounter;
};

ExportTmpMetadata* recordOf(const ox::oxSpatial* spatial)
{
    return spatial ? static_cast<ExportTmpMetadata*>(spatial->findMetadata(ExportTmpMetadata::MetadataTypeId))
                   : nullptr;
}

const ox::oxInstanceMetaData* instanceMetadataOf(const ox::oxSpatial* spatial)
{
    return spatial ? static_cast<const ox::oxInstanceMetaData*>(
                         spatial->findMetadata(ox::oxInstanceMetaData::MetadataTypeId))
                   : nullptr;
}

// Unlike the two helpers above, this one needs a non-null spatial; isSameDefinition checks both of
// its arguments before calling it.
const ox::oxSemanticMetaData* semanticOf(const ox::oxSpatial* spatial)
{
    return static_cast<const ox::oxSemanticMetaData*>(spatial->findMetadata(ox::oxSemanticMetaData::MetadataTypeId));
}

// A copy must not hold metadata objects of the displayed scene: their plain
// reference counts would be moved by the export thread while the GUI thread
// moves them too.
ox::oxPointer<ox::oxSpatial> cloneAlone(const ox::oxSpatial* spatial)
{
    ox::oxRttiInterface* target = nullptr;
    // A failed clone may still have left an object behind, which is deleted here; the caller gets
    // a null pointer.
    if (!spatial->Clone(target) || !target) {
        delete target;
        return ox::oxPointer<ox::oxSpatial>();
    }
    ox::oxPointer<ox::oxSpatial> copy(static_cast<ox::oxSpatial*>(target));
    copy->clearAllMetadatas();
    return copy;
}

} // namespace

// The queue is kept by reference and filled by splitIntoLeafFiles, so it must outlive the builder.
// mLevel is the child index taken from each LOD node: 1 for a simplified export, 0 otherwise.
ExportSceneBuilder::ExportSceneBuilder(oxDMIApplication* application, bool simplified,
                                       std::vector<ExportQueueEntry>& queue)
    : mApplication(application), mQueue(queue), mLevel(simplified ? 1 : 0)
{}

ExportSceneBuilder::~ExportSceneBuilder() = default;

// A non-empty extension is what switches leaf marking on in buildExportNode, so this has to be
// called before the tree is built.
void ExportSceneBuilder::setLeafFiles(const std::string& folder, const std::string& baseName,
                                      const std::string& extension)
{
    mLeafFolder = folder;
    mBaseName = baseName;
    mLeafExtension = extension;
}

// Recursive copy of one spatial. The result is null for a null or ignored spatial, for a failed
// clone and for a node without an instance, and the parent then closes the gap. unreachable passes
// up the database's flag for the instance; leafBelow tells the parent that a leaf was already
// marked underneath, so that it does not become a leaf itself.
ox::oxPointer<ox::oxSpatial> ExportSceneBuilder::buildExportNode(ox::oxSpatial* spatial, oxDMInstanceId instance,
                                                                 bool& unreachable, bool& leafBelow)
{
    unreachable = false;
    leafBelow = false;
    const DepthScope scope(mDepth);
    const int depth = scope.depth();
    if (!spatial || oxDMIApplication::IsSpatialIgnored(spatial))
        return ox::oxPointer<ox::oxSpatial>();

    oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr;
    // The outermost call runs at depth -1 and is the only one allowed to go on without an
    // instance; below it, a missing id is looked up from the spatial.
    if (instance == oxDMInstanceId::null && depth != -1)
        instance = oxDMManager::getInstanceId(spatial);

    ox::oxPointer<ExportTmpMetadata> record(new ExportTmpMetadata);
    ox::oxVariantMapImpl componentAttributes;
    std::string name;
    if (depth == -1) {
        name = "Root";
    } else if (manager) {
        bool unreachableInstance = false;
        manager->getDatabase().getInstanceMetaData(instance, componentAttributes, record->instanceAttributes, &name,
                                                   &unreachableInstance, &record->componentId);
        unreachable = unreachableInstance;
    }

    ox::oxPointer<ox::oxSpatial> result;
    bool leaf = false;
    if (spatial->IsDerived(ox::oxGeometry::TYPE)) {
        result = copyGeometry(spatial, instance);
    } else if (spatial->IsDerived(ox::oxLODNode::TYPE)) {
        auto* lod = static_cast<ox::oxLODNode*>(spatial);
        // An LOD node is replaced by its one wanted level. If it has no child at that index, the
        // result stays null and the node is left out of the copy.
        ox::oxSpatial* level = mLevel < lod->getNbChildren() ? lod->getChild(mLevel) : nullptr;
        if (level) {
            bool childUnreachable = false;
            bool childLeafBelow = false;
            // The level is built under the LOD node's own instance id, so names and attributes
            // come from that instance.
            result = buildExportNode(level, oxDMManager::getInstanceId(lod), childUnreachable, childLeafBelow);
            unreachable = unreachable || childUnreachable;
            leafBelow = childLeafBelow;
            if (result) {
                // This call attaches its own record to the same result further down, so the leaf
                // mark set by the inner call has to be carried over.
                if (ExportTmpMetadata* childRecord = recordOf(result.get()))
                    leaf = childRecord->leaf;
                // The LOD node vanishes from the copy, so its transform is folded into the
                // level's: a node shifted by 10 holding a level shifted by 5 on the same axis
                // gives a copy at 15.
                if (!lod->getLocalTransform().IsIdentity())
                    result->editLocalTransform(true).Product(lod->getLocalTransform(), level->getLocalTransform());
            }
        }
    } else if (spatial->IsDerived(ox::oxNode::TYPE)) {
        // A node below the root that belongs to no instance is dropped together with its whole
        // subtree.
        if (instance == oxDMInstanceId::null && depth != -1)
            return ox::oxPointer<ox::oxSpatial>();
        auto* node = static_cast<ox::oxNode*>(spatial);
        result = cloneAlone(node);
        if (!result)
            return result;
        auto* copy = static_cast<ox::oxNode*>(result.get());
        int kept = 0;
        int counted = 0;
        bool anyLeafBelow = false;
        for (int i = 0; i < node->getNbChildren(); ++i) {
            bool childUnreachable = false;
            bool childLeafBelow = false;
            ox::oxPointer<ox::oxSpatial> child =
                buildExportNode(node->getChild(i), oxDMInstanceId::null, childUnreachable, childLeafBelow);
            anyLeafBelow = anyLeafBelow || childLeafBelow;
            if (!child)
                continue;
            // Geometry whose instance is unreachable takes the name of this node and is counted,
            // to find out below whether the node consists of nothing else.
            if (childUnreachable && child->IsDerived(ox::oxGeometry::TYPE)) {
                child->SetName(name);
                ++counted;
            }
            (void)copy->replaceChildAt(kept++, child.get());
        }
        // Kept children were packed to the front, so the slots behind them are cut off: with the
        // second and fourth of five children dropped, slots 0 to 2 are filled and the count
        // becomes 3.
        copy->setNbChildren(kept);
        leafBelow = anyLeafBelow;
        if (!mLeafExtension.empty()) {
            // A node holding nothing but unreachable geometry becomes one leaf as a whole. In a
            // mixed node each direct geometry child is its own leaf: three geometries, all
            // unreachable, make one file, but with only two of them unreachable they make three.
            if (kept > 0 && counted == kept && !anyLeafBelow) {
                leafBelow = true;
                leaf = true;
            } else {
                for (int i = 0; i < copy->getNbChildren(); ++i) {
                    ox::oxSpatial* child = copy->getChild(i);
                    if (!child || !child->IsDerived(ox::oxGeometry::TYPE))
                        continue;
                    if (ExportTmpMetadata* childRecord = recordOf(child))
                        childRecord->leaf = true;
                    leafBelow = true;
                }
            }
        }
    }
    if (!result)
        return result;

    // The root's record keeps its initial leaf and instance values.
    if (depth != -1) {
        record->leaf = leaf;
        record->instanceId = instance;
    }
    result->setMetadata(record.get());
    result->SetName(name);
    if (!componentAttributes.empty()) {
        ox::oxPointer<ox::oxSemanticMetaData> semantic(new ox::oxSemanticMetaData);
        semantic->addAndDestroy(componentAttributes);
        result->setMetadata(semantic.get());
    }
    return result;
}

ox::oxPointer<ox::oxSpatial> ExportSceneBuilder::copyGeometry(ox::oxSpatial* spatial, oxDMInstanceId instance)
{
    const auto* source = static_cast<const ox::oxGeometry*>(spatial);
    ox::oxPointer<ox::oxSpatial> result = cloneAlone(source);
    if (!result)
        return result;
    auto* copy = static_cast<ox::oxGeometry*>(result.get());
    // The clones remain owned by the maps of the builder as well, so several geometries can point
    // to the same state or buffers.
    copy->setMaterialState(static_cast<ox::oxMaterialState*>(clonedState(source->getMaterialState(), false, instance)),
                           false);
    copy->setTextureState(static_cast<ox::oxTextureState*>(clonedState(source->getTextureState(), true, instance)),
                          false);
    const BufferPair& buffers = copiedBuffers(source->getIndexBuffer(), source->getVertexBuffer());
    copy->setIndexBuffer(buffers.indices.get());
    copy->setVertexBuffer(buffers.vertices.get());
    return result;
}

// Clones a state once per source address and returns the stored clone afterwards. The instance
// only matters on the first call for a material, whose clone is named after that instance's view
// material; later instances using the same source share that name.
ox::oxObject* ExportSceneBuilder::clonedState(const ox::oxObject* source, bool texture, oxDMInstanceId instance)
{
    if (!source)
        return nullptr;
    auto found = mClonedStates.find(source);
    if (found != mClonedStates.end())
        return found->second.get();
    ox::oxRttiInterface* target = nullptr;
    bool cloned = false;
    if (texture) {
        cloned = kydMaterialManager::CloneTextureState(static_cast<const ox::oxTextureState*>(source), target);
    } else {
        cloned = source->Clone(target);
        kydMaterialManager* materials = mApplication ? mApplication->getMaterialManager() : nullptr;
        if (cloned && target && materials)
            static_cast<ox::oxObject*>(target)->SetName(
                materials->getViewMaterialName(materials->getViewMaterialIdFromInstance(instance))
                    .toUtf8()
                    .toStdString());
    }
    if (!cloned) {
        delete target;
        target = nullptr;
    }
    // A failed clone is stored as null too, so the same source is not tried again.
    ox::oxPointer<ox::oxObject>& stored = mClonedStates[source];
    stored = static_cast<ox::oxObject*>(target);
    return stored.get();
}

// The key is the pair of source buffers, so geometries sharing both get the same copies, and
// isSameDefinition relies on this when it compares buffer addresses. An index buffer used with two
// different vertex buffers is copied twice. A null source or a failed clone leaves that half of
// the pair null.
const ExportSceneBuilder::BufferPair& ExportSceneBuilder::copiedBuffers(const ox::oxIndexBuffer* indices,
                                                                        const ox::oxVertexBuffer* vertices)
{
    auto found = mBuffers.find({indices, vertices});
    if (found != mBuffers.end())
        return found->second;
    BufferPair& pair = mBuffers[{indices, vertices}];
    // A buffer read from a scene stream gets an out-of-core twin that the
    // writer loads from the same place. One that was never streamed (made in
    // memory, or read from a plain mesh file) has nowhere to be loaded from:
    // its bytes are copied, or the export would write empty geometry.
    if (indices) {
        ox::oxRttiInterface* target = nullptr;
        const bool streamed = !indices->getResourceFilePath().empty();
        if (indices->CloneIndexBuffer(target, !streamed) && target) {
            pair.indices = static_cast<ox::oxIndexBuffer*>(target);
            if (streamed)
                indices->copyStreamInfo(*pair.indices);
        } else {
            delete target;
        }
    }
    if (vertices) {
        ox::oxRttiInterface* target = nullptr;
        const bool streamed = !vertices->getResourceFilePath().empty();
        if (vertices->CloneVertexBuffer(target, !streamed) && target) {
            pair.vertices = static_cast<ox::oxVertexBuffer*>(target);
            if (streamed)
                vertices->copyStreamInfo(*pair.vertices);
        } else {
            delete target;
        }
    }
    return pair;
}

void ExportSceneBuilder::assignInstanceDefinitions(ox::oxSpatial* spatial)
{
    if (!spatial)
        return;
    if (spatial->IsDerived(ox::oxNode::TYPE)) {
        auto* node = static_cast<ox::oxNode*>(spatial);
        // Children come first, because isSameDefinition compares the definition ids of the
        // children instead of descending into them.
        for (int i = 0; i < node->getNbChildren(); ++i)
            assignInstanceDefinitions(node->getChild(i));
    }
    ox::oxPointer<ox::oxInstanceMetaData> metadata(new ox::oxInstanceMetaData);
    if (const ExportTmpMetadata* record = recordOf(spatial)) {
        for (const auto& [key, value] : record->instanceAttributes)
            metadata->editMd()[key] = value;
        // Candidates are looked for within the same component only. Of three equal bolts, the
        // first creates a definition and the other two share it; a fourth with a different
        // material adds a second entry to the list.
        std::vector<Definition>& definitions = mDefinitions[record->componentId.id];
        ox::oxInstanceDefId* definition = nullptr;
        for (const Definition& entry : definitions) {
            if (!entry.definition)
                break;
            if (isSameDefinition(entry.node, spatial)) {
                definition = entry.definition.get();
                break;
            }
        }
        if (!definition) {
            definitions.push_back({ox::oxPointer<ox::oxInstanceDefId>(new ox::oxInstanceDefId), spatial});
            definition = definitions.back().definition.get();
        }
        metadata->setInstanceDefId(definition);
    }
    spatial->setMetadata(metadata.get());
}

// Compares content, not placement: the transforms of a and b themselves are ignored, so one part
// placed twice still matches, while the transforms of their children must agree. Children are
// compared slot by slot, so the same children in another order count as different. Spatials that
// are neither geometry nor node never match.
bool ExportSceneBuilder::isSameDefinition(const ox::oxSpatial* a, const ox::oxSpatial* b)
{
    if (!a || !b || &a->GetType() != &b->GetType())
        return false;
    const ox::oxSemanticMetaData* semanticA = semanticOf(a);
    const ox::oxSemanticMetaData* semanticB = semanticOf(b);
    // Attributes on one side only already make a difference; the values are compared when both
    // sides have them.
    if ((semanticA == nullptr) != (semanticB == nullptr))
        return false;
    if (semanticA && semanticA->get() != semanticB->get())
        return false;
    if (a->IsDerived(ox::oxGeometry::TYPE)) {
        const auto* geometryA = static_cast<const ox::oxGeometry*>(a);
        const auto* geometryB = static_cast<const ox::oxGeometry*>(b);
        if (geometryA->getIndexBuffer() != geometryB->getIndexBuffer() ||
            geometryA->getVertexBuffer() != geometryB->getVertexBuffer())
            return false;
        const ox::oxMaterialState* materialA = geometryA->getMaterialState();
        const ox::oxMaterialState* materialB = geometryB->getMaterialState();
        if ((materialA == nullptr) != (materialB == nullptr))
            return false;
        // Materials are compared by value, so two separate clones with equal settings still match;
        // two geometries without any material match as well.
        return !materialA || *materialA == *materialB;
    }
    if (a->IsDerived(ox::oxNode::TYPE)) {
        const auto* nodeA = static_cast<const ox::oxNode*>(a);
        const auto* nodeB = static_cast<const ox::oxNode*>(b);
        if (nodeA->getNbChildren() != nodeB->getNbChildren())
            return false;
        for (int i = 0; i < nodeA->getNbChildren(); ++i) {
            const ox::oxSpatial* childA = nodeA->getChild(i);
            const ox::oxSpatial* childB = nodeB->getChild(i);
            if (!childA && !childB)
                continue;
            if (!childA || !childB || !childA->getLocalTransform().Equals(childB->getLocalTransform()))
                return false;
            // Equal ids stand for equal subtrees, which holds only once both children have been
            // through assignInstanceDefinitions.
            const ox::oxInstanceMetaData* instanceA = instanceMetadataOf(childA);
            const ox::oxInstanceMetaData* instanceB = instanceMetadataOf(childB);
            if ((instanceA ? instanceA->getInstanceDefId() : nullptr) !=
                (instanceB ? instanceB->getInstanceDefId() : nullptr))
                return false;
        }
        return true;
    }
    return false;
}

// Returns the spatial itself, or the reference that takes its place if it is a leaf; the caller
// has to put the returned object into the tree, as the loop below does for children.
ox::oxPointer<ox::oxSpatial> ExportSceneBuilder::splitIntoLeafFiles(ox::oxSpatial* spatial)
{
    // Keeps the spatial alive after its parent has swapped it for the reference.
    ox::oxPointer<ox::oxSpatial> self(spatial);
    if (!spatial)
        return self;
    if (spatial->IsDerived(ox::oxNode::TYPE)) {
        auto* node = static_cast<ox::oxNode*>(spatial);
        for (int i = 0; i < node->getNbChildren(); ++i) {
            ox::oxSpatial* child = node->getChild(i);
            if (!child)
                continue;
            ox::oxPointer<ox::oxSpatial> replacement = splitIntoLeafFiles(child);
            if (replacement.get() != child)
                (void)node->replaceChildAt(i, replacement.get());
        }
    }
    const ExportTmpMetadata* record = recordOf(spatial);
    if (!record || !record->leaf)
        return self;

    auto* instance =
        static_cast<ox::oxInstanceMetaData*>(spatial->findMetadata(ox::oxInstanceMetaData::MetadataTypeId));
    ox::oxPointer<ox::oxInstanceDefId> definition(instance ? instance->getInstanceDefId() : nullptr);
    if (!definition)
        definition = new ox::oxInstanceDefId;
    // Leaves with the same definition share one file: the first one is queued for writing, and
    // later ones only refer to its path. The file number is the queue length at that moment, so
    // with one entry already queued the next leaf goes to leaf_1.
    auto path = mLeafFiles.find(definition.get());
    if (path == mLeafFiles.end()) {
        const std::string file = mLeafFolder + "/leaf_" + std::to_string(mQueue.size()) + "." + mLeafExtension;
        path = mLeafFiles.emplace(definition.get(), file).first;
        mQueue.push_back({file, self});
    }
    ox::oxPointer<ox::oxXRefNode> reference(new ox::oxXRefNode);
    reference->SetName(spatial->GetName());
    if (ox::oxMetadataInterface* semantic = spatial->findMetadata(ox::oxSemanticMetaData::MetadataTypeId))
        reference->setMetadata(semantic);
    if (instance)
        reference->setMetadata(instance);
    // The placement moves to the reference and the leaf's own transform becomes identity; a leaf
    // at x = 10 would otherwise appear at x = 20 when its file is loaded under the reference.
    reference->editLocalTransform(true) = spatial->getLocalTransform();
    reference->setUtf8FilePath(path->second);
    spatial->editLocalTransform(true).MakeIdentity();
    // Runs last, after the record and the instance metadata of the leaf have been read.
    ClearExportMdFunctor clear;
    ox::oxSceneGraphVisitor(clear).apply(spatial);
    return ox::oxPointer<ox::oxSpatial>(reference.get());
}

} // namespace kyd
