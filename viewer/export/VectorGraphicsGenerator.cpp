/*
 * Turns the displayed model into line drawings. updateFeatures copies the meshes, cut by the clip
 * planes, and passes them to a worker; when the worker ends, onFeaturesComputationTerminated takes
 * the lines, styles them, puts them under the renderer's vectorial root and emits featuresReady.
 * The lines can then be written as SVG or copied into a scene. The projection space keeps the view
 * of the last prepared computation, and the mesh records keep the model as it was collected, so an
 * unchanged request can be answered without work. The export parameters are null until
 * updateFeatures first prepares a computation, and the methods that need them test for that.
 */
#include "viewer/export/VectorGraphicsGenerator.h"

#include "viewer/export/ProgressNotifierFrameUpdater.h"
#include "viewer/export/VectorGraphicsThread.h"
#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"

#include "contouring/export/ExportParameters.h"
#include "contouring/export/SVGExporter.h"
#include "contouring/features/GeometricFeatures.h"
#include "contouring/lines/LineSegmentSet.h"
#include "contouring/projection/DiscreteProjectionSpace.h"
#include "drivers/meshdrivers/oxVectorialMetadata.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/clip/clipGeometry.h"
#include "kernel/clip/clipSectionFaces.h"
#include "kernel/cutplanes/ClipPlaneData.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/engine/oxHardwareRendererInterface.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/resources/oxDynamicLoadingResourceHandler.h"
#include "system/oxProgressNotifier.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace kyd {

namespace {

// A copied mesh together with the displayed geometry it came from and that geometry's place when
// it was copied. Source and place are what compareWalk checks later.
struct MeshRecord {
    ox::oxPointer<ox::oxGeometry> geometry;
    // Compared, never dereferenced: null for section faces.
    const ox::oxGeometry* source = nullptr;
    ox::oxGenericTransformation<float> world;
};
using MeshRecords = std::vector<MeshRecord>;

// Brings a resource's CPU data in for the length of a scope, out of the
// resource controller's hands, and restores what was there before.
class CpuDataScope {
public:
    // The state is saved before it is switched, so the destructor can put it back. Data already in
    // memory is used as it is and stays there; data fetched here is dropped at the end of the
    // scope.
    explicit CpuDataScope(ox::oxDynamicLoadingResource* resource) : mResource(resource)
    {
        if (!mResource)
            return;
        mState = mResource->getResourceState();
        mResource->setResourceState(ox::oxDynamicLoadingResource::DRS_UNCONTROLLED);
        if (mResource->isCPUResident()) {
            mReadable = true;
            return;
        }
        // The loader's answer alone is not enough: the data must also be resident afterwards.
        // Otherwise readable() stays false and the copy functions return null.
        mFetched = ox::oxRendererInterface::LoadCPUData(mResource) == ox::oxDynamicLoadingResourceHandler::RC_DONE &&
                   mResource->isCPUResident();
        mReadable = mFetched;
    }
    ~CpuDataScope()
    {
        if (!mResource)
            return;
        // The fetched data is dropped while the resource is still uncontrolled; the saved state
        // comes back last.
        if (mFetched)
            (void)ox::oxRendererInterface::DeleteCPUData(mResource, false);
        mResource->setResourceState(mState);
    }
    // A second scope object with the same members would delete the data and restore the state
    // twice.
    CpuDataScope(const CpuDataScope&) = delete;
    CpuDataScope& operator=(const CpuDataScope&) = delete;
    bool readable() const { return mReadable; }

private:
    ox::oxDynamicLoadingResource* mResource;
    ox::oxDynamicLoadingResource::DynamicResourceState mState = ox::oxDynamicLoadingResource::DRS_INITIAL;
    bool mFetched = false;
    bool mReadable = false;
};

// Positions and normals only: what the crease and silhouette tests read.
ox::oxPointer<ox::oxVertexBuffer> copyVertices(ox::oxVertexBuffer* source)
{
    // Buffers without normals, or with fewer than three position channels, give no copy.
    if (!source || source->GetAttributes().GetNormalChannels() <= 0 ||
        source->GetAttributes().GetPositionChannels() < 3)
        return {};
    CpuDataScope data(source);
    const int count = source->GetVertexQuantity();
    if (!data.readable() || count <= 0)
        return {};
    ox::oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    ox::oxPointer<ox::oxVertexBuffer> copy(new ox::oxVertexBuffer(layout, count));
    // One or two normal channels pass the test above but cannot be read as a three-component
    // vector, so such vertices get a zero normal.
    const bool fullNormals = source->GetAttributes().GetNormalChannels() >= 3;
    for (int i = 0; i < count; ++i) {
        copy->Position3(i) = source->Position3(i);
        copy->Normal3(i) = fullNormals ? source->Normal3(i) : Wm4::Vector3<float>::ZERO;
    }
    return copy;
}

// Always 32-bit: 16-bit sources are widened entry by entry.
ox::oxPointer<ox::oxIndexBuffer> copyIndices(ox::oxIndexBuffer* source)
{
    if (!source)
        return {};
    CpuDataScope data(source);
    const int count = source->GetIndexQuantity();
    if (!data.readable() || count <= 0)
        return {};
    ox::oxPointer<ox::oxIndexBuffer> copy(new ox::oxIndexBuffer(count, ox::oxIndexBuffer::IBT_32));
    int* target = copy->getData();
    if (source->GetIndexType() == ox::oxIndexBuffer::IBT_32) {
        // Both sides hold 32-bit entries, so the block is copied whole: 300 indices are 1200
        // bytes.
        std::memcpy(target, source->getData(), sizeof(int) * size_t(count));
    } else {
        // The entries are read as unsigned, so an index of 40000 stays 40000 instead of turning
        // negative.
        const uint16_t* narrow = source->GetShortData();
        for (int i = 0; i < count; ++i)
            target[i] = narrow[i];
    }
    return copy;
}

// A geometry without a parent has its local transformation as its world transformation, so the
// world placement is written there and then updated.
void placeAt(ox::oxGeometry& geometry, const ox::oxGenericTransformation<float>& world)
{
    geometry.editLocalTransform(true) = world;
    geometry.UpdateGS(true);
}

// Row vectors on the left: clip = world x view x projection.
Wm4::Matrix4<float> inverseViewProjection(const ox::oxCamera& camera)
{
    // The inverse of a product takes its factors in reverse order: (view x projection)^-1 =
    // projection^-1 x view^-1.
    return camera.getProjectionInverse() * camera.getViewInverse();
}

// Takes a point in normalised device coordinates back to world space, dividing by W at the end. A
// W of 0 has no finite point and gives FLT_MAX in each coordinate, which the range test in
// computeLineScale then rejects.
Wm4::Vector3<float> unproject(const Wm4::Matrix4<float>& inverse, float x, float y, float z)
{
    const Wm4::Vector4<float> point = Wm4::Vector4<float>(x, y, z, 1.0f) * inverse;
    if (point.W() == 0.0f)
        return Wm4::Vector3<float>(FLT_MAX, FLT_MAX, FLT_MAX);
    return Wm4::Vector3<float>(point.X() / point.W(), point.Y() / point.W(), point.Z() / point.W());
}

// Null when the application, its renderer or the root is missing; the walks below accept a null
// root and visit nothing.
ox::oxNode* modelRootOf(oxDMIApplication* application)
{
    oxDMRenderer* renderer = application ? application->getDMRenderer() : nullptr;
    return renderer ? renderer->getModelRoot() : nullptr;
}

} // namespace

// What the generator keeps between calls. The features are the result of the last finished
// computation, while the projection space, export parameters and mesh records belong to the last
// one prepared, so the two can differ while the worker runs.
struct VectorGraphicsGeneratorPrivate {
    // Factor from a line width in millimetres to the width set on the preview lines.
    float lineScale = 1.0f;
    oxDMIApplication* application = nullptr;
    CutPlaneManager* cutPlanes = nullptr;
    // Holds one cluster after a collection: first the meshes in walk order, then the section
    // faces.
    std::vector<MeshRecords> meshClusters;
    std::vector<MeshRecords> faceClusters;
    ctr::DiscreteProjectionSpace projectionSpace;
    ctr::SVGExporter svgExporter;
    std::unique_ptr<ctr::ExportParameters> exportParameters;
    std::vector<ctr::GeometricFeatures> features;
    std::unique_ptr<VectorGraphicsThread> worker;
    std::unique_ptr<ox::oxProgressNotifier> notifier;
    std::unique_ptr<ProgressNotifierFrameUpdater> progressUpdater;
    ox::oxCamera camera;
    // The page starts as upright A4, in millimetres.
    uint32_t pageWidth = 210;
    uint32_t pageHeight = 297;

    oxDMRenderer* renderer() const { return application ? application->getDMRenderer() : nullptr; }
    // A manager given to the constructor takes precedence over the renderer's.
    CutPlaneManager* cutPlaneManager() const
    {
        if (cutPlanes)
            return cutPlanes;
        oxDMRenderer* owner = renderer();
        return owner ? owner->getCutPlaneManager() : nullptr;
    }

    void resetProjectionSpace()
    {
        // The assignment replaces the whole space, including its voxel size, which therefore has
        // to be set again.
        projectionSpace = ctr::DiscreteProjectionSpace();
        (void)projectionSpace.setVoxelBitSize(20, 20);
    }

    bool isCameraUnchanged() const
    {
        // Compares the 64 bytes of the two matrices, not their values within a tolerance. A 0.0
        // that became -0.0 counts as a change, which costs no more than a new computation.
        return std::memcmp(static_cast<const float*>(camera.getViewProjection()),
                           static_cast<const float*>(projectionSpace.getViewProjection()), 16 * sizeof(float)) == 0;
    }

    // Walks what collectMeshes walks: the records stand for the model as it
    // was collected as long as every geometry met is the next record's
    // source at the same place.
    bool compareWalk(const ox::oxSpatial* spatial, const ox::oxSpatial* root, const MeshRecords& records,
                     size_t& index) const
    {
        if (!spatial)
            return true;
        // The root itself is walked even when it is ignored; the test applies to what lies below
        // it.
        if (spatial != root && oxDMIApplication::IsSpatialIgnored(spatial))
            return true;
        if (const auto* geometry = ox::oxStaticCast<ox::oxGeometry>(spatial)) {
            if (index >= records.size())
                return false;
            const MeshRecord& record = records[index++];
            return record.source == geometry && record.world == geometry->getWorldTransform();
        }
        if (const auto* node = ox::oxStaticCast<ox::oxNode>(spatial)) {
            // Of a level-of-detail node just child 0 is walked: three children give a count of 1,
            // none gives 0.
            const int count =
                ox::oxStaticCast<ox::oxLODNode>(spatial) ? std::min(node->getNbChildren(), 1) : node->getNbChildren();
            for (int i = 0; i < count; ++i)
                if (!compareWalk(node->getChild(i), root, records, index))
                    return false;
        }
        return true;
    }

    bool isSceneUnchanged() const
    {
        // Before the first collection there is nothing to compare with, so the scene counts as
        // changed.
        if (meshClusters.empty())
            return false;
        const ox::oxNode* root = modelRootOf(application);
        size_t index = 0;
        return compareWalk(root, root, meshClusters.front(), index);
    }

    // Makes the copies the worker reads: a mesh with buffers of its own, cut by the clip planes
    // that apply to the source, and the faces that close the cut. Each result is recorded with the
    // source's world placement.
    void collectGeometry(ox::oxGeometry& source, ClipPlaneData* planes, MeshRecords& meshes, MeshRecords& faces)
    {
        ox::oxPointer<ox::oxGeometry> copy(new ox::oxGeometry(nullptr, nullptr, false, -2));
        // The qualified call is not virtual: whatever class the source has, its oxTriMesh part is
        // cloned, with the geometry made above as target.
        ox::oxRttiInterface* target = copy.get();
        (void)source.oxTriMesh::Clone(target);
        if (source.getVertexBuffer())
            copy->setVertexBuffer(copyVertices(source.getVertexBuffer()).get());
        if (source.getIndexBuffer())
            copy->setIndexBuffer(copyIndices(source.getIndexBuffer()).get());
        const ox::oxGenericTransformation<float> world = source.getWorldTransform();
        // The clip functions bring the world planes into the geometry's own
        // frame through its world transformation: the copy, in no tree, must
        // carry the source's before it is cut.
        placeAt(*copy, world);

        // Without clip planes for this geometry, the uncut copy itself is recorded.
        ox::oxPointer<ox::oxGeometry> clipped = copy;
        ox::oxPointer<ox::oxGeometry> sectionFaces;
        // The planes are restricted for the source, which stands in the model tree, and are then
        // applied to the copy.
        UpdateRestrictedClipPlaneData(planes, &source);
        if (planes && planes->restrictedPlanes && planes->restrictedPlanes->groupCount > 0) {
            clipped = clip::ClipGeometry(copy.get(), *planes->restrictedPlanes, planes->scratchPlanes.get(),
                                         planes->polygonBuffer.get());
            // The section faces are built from the uncut copy, not from the clipped result, which
            // has already lost the part beyond the planes.
            sectionFaces =
                clip::BuildClipFaces(copy.get(), *planes->restrictedPlanes, planes->scratchPlanes.get(), nullptr);
        }
        // A null result adds no record. Otherwise the mesh is placed again, because clipping may
        // have answered a different object from the one placed above.
        if (clipped) {
            placeAt(*clipped, world);
            meshes.push_back({clipped, &source, world});
        }
        if (sectionFaces) {
            placeAt(*sectionFaces, world);
            faces.push_back({sectionFaces, nullptr, world});
        }
    }

    // Collects depth first. compareWalk relies on this order, on the same test for ignored nodes
    // and on the same choice of level, so a change to one walk must be made in the other too.
    void collectWalk(ox::oxSpatial* spatial, const ox::oxSpatial* root, ClipPlaneData* planes, MeshRecords& meshes,
                     MeshRecords& faces)
    {
        if (!spatial)
            return;
        if (spatial != root && oxDMIApplication::IsSpatialIgnored(spatial))
            return;
        if (auto* geometry = ox::oxStaticCast<ox::oxGeometry>(spatial)) {
            collectGeometry(*geometry, planes, meshes, faces);
            return;
        }
        if (auto* node = ox::oxStaticCast<ox::oxNode>(spatial)) {
            const int count =
                ox::oxStaticCast<ox::oxLODNode>(spatial) ? std::min(node->getNbChildren(), 1) : node->getNbChildren();
            for (int i = 0; i < count; ++i)
                collectWalk(node->getChild(i), root, planes, meshes, faces);
        }
    }

    void collectMeshes()
    {
        meshClusters.clear();
        faceClusters.clear();
        ClipPlaneDataPtr planes(MakeClipPlaneData(cutPlaneManager(), 0, nullptr));
        MeshRecords meshes;
        MeshRecords faces;
        ox::oxNode* root = modelRootOf(application);
        collectWalk(root, root, planes.get(), meshes, faces);
        planes.reset();
        // Section faces have no source and must come after the meshes. With three meshes and two
        // faces, the meshes are records 0 to 2, which are the ones a comparison of three
        // geometries reads.
        for (MeshRecord& record : faces)
            meshes.push_back(std::move(record));
        meshClusters.push_back(std::move(meshes));
        // startComputation calls front() on both lists, which is undefined for an empty vector, so
        // the face list gets an empty cluster.
        faceClusters.emplace_back();
    }

    // Needs collectMeshes to have run. False means that the worker was busy, refused the input or
    // did not start; updateFeatures answers WorkerBusy for all three.
    bool startComputation()
    {
        notifier->resetNotifier();
        VectorGraphicsThread::MeshClusters meshes(1);
        VectorGraphicsThread::MeshClusters faces(1);
        for (const MeshRecord& record : meshClusters.front())
            meshes.front().push_back(record.geometry.get());
        for (const MeshRecord& record : faceClusters.front())
            faces.front().push_back(record.geometry.get());
        if (!worker->isIdle())
            return false;
        if (!worker->setInput(meshes, &faces, projectionSpace, notifier.get()))
            return false;
        return worker->startIfIdle();
    }

    void computeLineScale()
    {
        oxDMRenderer* owner = renderer();
        ox::oxEngineInterface* engine = owner ? owner->getEngine() : nullptr;
        if (!engine || !exportParameters)
            return;
        int width = 0;
        int height = 0;
        engine->getViewport(width, height);
        const Wm4::Matrix4<float> inverse = inverseViewProjection(camera);
        // The two lower corners of the view at depth -1, whose distance in world units is the
        // width that the viewport's pixels cover.
        const Wm4::Vector3<float> left = unproject(inverse, -1.0f, -1.0f, -1.0f);
        const Wm4::Vector3<float> right = unproject(inverse, 1.0f, -1.0f, -1.0f);
        const float nearWidth = (right - left).Length();
        // With 0.5 world units per millimetre, a viewport 1000 pixels wide and a width of 250
        // units, the scale is 0.5 * 1000 / 250 = 2. A zero or overflowing width, as an unusable
        // camera gives, leaves the previous scale in place.
        if (nearWidth > 0.0f && nearWidth < FLT_MAX)
            lineScale = exportParameters->getWorldUnitsPerMM() * float(width) / nearWidth;
    }

    // Replaces the children of the vectorial root with the current line sets. Without a renderer
    // or a root nothing is shown, but the features stay available for writing.
    void rebuildPreview()
    {
        oxDMRenderer* owner = renderer();
        ox::oxNode* root = owner ? owner->getVectorialRoot() : nullptr;
        if (!root)
            return;
        root->removeAllChildren();
        ox::oxHardwareRendererInterface* hardware = ox::oxRendererInterface::GetHardwareRenderer();
        for (const ctr::GeometricFeatures& entry : features)
            for (ctr::LineSegmentSet* set :
                 {entry.creaseEdges.get(), entry.silhouetteEdges.get(), entry.intersectionEdges.get()}) {
                if (!set)
                    continue;
                // The set itself is attached, not a copy, so later calls of applyLineStyles change
                // the preview directly.
                root->attachChild(set);
                if (!hardware)
                    continue;
                // Buffers already on the GPU are not loaded again.
                if (ox::oxVertexBuffer* vertices = set->getVertexBuffer(); vertices && !vertices->isGPUResident())
                    (void)hardware->loadGPUData(vertices, true);
                if (ox::oxIndexBuffer* indices = set->getIndexBuffer(); indices && !indices->isGPUResident())
                    (void)hardware->loadGPUData(indices, true);
            }
    }
};

// A null controller is accepted and gives a generator without application and cut planes.
VectorGraphicsGenerator::VectorGraphicsGenerator(ViewerApp* controller)
    : VectorGraphicsGenerator(controller ? static_cast<oxDMIApplication*>(controller->getPluginManager()) : nullptr,
                              controller ? controller->getCutPlaneManager() : nullptr)
{}

VectorGraphicsGenerator::VectorGraphicsGenerator(oxDMIApplication* application, CutPlaneManager* cutPlanes)
    : QObject(nullptr), d(std::make_unique<VectorGraphicsGeneratorPrivate>())
{
    d->application = application;
    d->cutPlanes = cutPlanes;
    // The notifier must exist before the updater, which keeps a plain pointer to it.
    d->notifier = std::make_unique<ox::oxProgressNotifier>(nullptr, nullptr);
    d->progressUpdater = std::make_unique<ProgressNotifierFrameUpdater>(application, d->notifier.get());
    d->worker = std::make_unique<VectorGraphicsThread>();
    d->resetProjectionSpace();
    connect(d->worker.get(), &VectorGraphicsThread::featuresComputationTerminated, this,
            &VectorGraphicsGenerator::onFeaturesComputationTerminated);
    if (application)
        (void)application->registerAppEventListener(this);
}

VectorGraphicsGenerator::~VectorGraphicsGenerator()
{
    // Unregistered first, so that no application event reaches a generator that is being taken
    // apart.
    if (d->application)
        (void)d->application->unregisterAppEventListener(this);
    (void)d->worker->waitIfBusy();
    // The worker was given the notifier and the updater points to it, so both go before it. The
    // wait above makes sure that no computation is still using them.
    d->worker.reset();
    d->progressUpdater.reset();
    d->notifier.reset();
    d->exportParameters.reset();
}

int VectorGraphicsGenerator::updateFeatures()
{
    // The camera test is cheap and comes first; the model is walked when the camera matches.
    // Nothing is started on this path, so the call itself leads to no featuresReady.
    if (d->isCameraUnchanged() && d->isSceneUnchanged())
        return FeaturesUpToDate;
    if (!d->worker->isIdle())
        return WorkerBusy;
    // The order matters from here on: the export parameters are built from the projection space,
    // the fit needs the page size, and the worker needs the collected meshes. The view stored here
    // is also what the next call compares its camera with.
    d->projectionSpace.setViewProjection(d->camera.getViewProjection(), inverseViewProjection(d->camera));
    d->exportParameters = std::make_unique<ctr::ExportParameters>(d->projectionSpace);
    d->exportParameters->setPageSizeInMM(Wm4::Vector2<float>(float(d->pageWidth), float(d->pageHeight)));
    d->exportParameters->computeBestFitTransform();
    d->collectMeshes();
    return d->startComputation() ? ComputationStarted : WorkerBusy;
}

void VectorGraphicsGenerator::setPageSize(uint32_t widthMM, uint32_t heightMM)
{
    d->pageWidth = widthMM;
    d->pageHeight = heightMM;
    // Before the first computation the size is just stored; updateFeatures passes it on later.
    if (!d->exportParameters)
        return;
    d->exportParameters->setPageSizeInMM(Wm4::Vector2<float>(float(widthMM), float(heightMM)));
    d->exportParameters->computeBestFitTransform();
    // A new fit can change the world units per millimetre and with them the line scale, so the
    // widths are set again.
    applyLineStyles();
}

uint32_t VectorGraphicsGenerator::getPageWidth() const
{
    return d->pageWidth;
}

uint32_t VectorGraphicsGenerator::getPageHeight() const
{
    return d->pageHeight;
}

void VectorGraphicsGenerator::setLineColor(const std::string& style, const Wm4::ColorRGB& colour)
{
    // The current style is read, changed and written back, so the width set for it is kept.
    ctr::SVGLineStyle line = d->svgExporter.getLineStyle(style);
    line.color = colour;
    d->svgExporter.setLineStyle(style, line);
    applyLineStyles();
}

void VectorGraphicsGenerator::setLineWidth(const std::string& style, float widthMM)
{
    // As with the colour, the other settings of the style are kept.
    ctr::SVGLineStyle line = d->svgExporter.getLineStyle(style);
    line.width = widthMM;
    d->svgExporter.setLineStyle(style, line);
    applyLineStyles();
}

void VectorGraphicsGenerator::applyLineStyles()
{
    // Without export parameters there is no scale yet. The styles stay in the exporter and are
    // applied when a computation ends.
    if (!d->exportParameters)
        return;
    // The scale depends on the camera, the viewport and the page, so it is worked out before any
    // width is set.
    d->computeLineScale();
    const auto& styles = d->svgExporter.getLineStyles();
    const auto crease = styles.find("crease");
    const auto silhouette = styles.find("silhouette");
    auto style = [this](ctr::LineSegmentSet* set, const ctr::SVGLineStyle& line) {
        if (!set)
            return;
        set->setColor(line.color);
        // A line of 0.5 mm at a scale of 2 gets a width of 1.
        set->setWidth(line.width * d->lineScale);
        set->setDirty(1, true, false);
    };
    for (const ctr::GeometricFeatures& entry : d->features) {
        if (crease != styles.end())
            style(entry.creaseEdges.get(), crease->second);
        if (silhouette != styles.end()) {
            style(entry.silhouetteEdges.get(), silhouette->second);
            // Intersection edges have no style of their own here and are drawn like silhouettes.
            style(entry.intersectionEdges.get(), silhouette->second);
        }
    }
}

void VectorGraphicsGenerator::setPreviewVisible(bool visible)
{
    oxDMRenderer* renderer = d->renderer();
    // The lines stay attached; ignoring their root hides them, and showing them again needs no new
    // computation.
    if (ox::oxNode* root = renderer ? renderer->getVectorialRoot() : nullptr)
        oxDMIApplication::IgnoreSpatial(root, !visible);
}

bool VectorGraphicsGenerator::writeSVG(const QString& fileName)
{
    return writeSVG(fileName.toUtf8().toStdString());
}

bool VectorGraphicsGenerator::writeSVG(const std::string& utf8FileName)
{
    // Without a prepared computation there is no page transformation to write with, and no file is
    // opened.
    if (!d->exportParameters)
        return false;
    d->svgExporter.setExportParameters(*d->exportParameters);
    if (!d->svgExporter.openFile(utf8FileName))
        return false;
    bool written = true;
    for (const ctr::GeometricFeatures& entry : d->features)
        written = d->svgExporter.streamGeometricFeatures(entry);
    // closeFile stands first so that it runs whatever written holds; after a && it could be
    // skipped and the file left open.
    return d->svgExporter.closeFile() && written;
}

// Builds a new scene from copies of the line sets, which the caller takes over. Each set is
// cloned, reduced to its visible segments and joined into polylines; a set for which a step gives
// nothing is left out, so the scene can be empty but is not null.
ox::oxScene* VectorGraphicsGenerator::createFeatureScene() const
{
    auto* scene = new ox::oxScene;
    for (const ctr::GeometricFeatures& entry : d->features)
        for (const ctr::LineSegmentSet* set :
             {entry.creaseEdges.get(), entry.intersectionEdges.get(), entry.silhouetteEdges.get()}) {
            if (!set)
                continue;
            ox::oxRttiInterface* target = nullptr;
            if (!set->Clone(target) || !target)
                continue;
            // The smart pointer takes the new clone at once, so it is released at the end of the
            // pass, also when a later step gives nothing. Baking works on this clone and leaves
            // the preview's set alone.
            ox::oxPointer<ctr::LineSegmentSet> copy(static_cast<ctr::LineSegmentSet*>(target));
            ox::oxPointer<ctr::LineSegmentSet> visible(ctr::LineSegmentSet::BakeVisibleSegments(copy.get()));
            if (!visible)
                continue;
            ox::oxPointer<ctr::LineSegmentSet> polylines(ctr::LineSegmentSet::BuildPolylines(visible.get()));
            if (polylines)
                scene->attachChild(polylines.get());
        }
    return scene;
}

ox::oxScene* VectorGraphicsGenerator::styleAndCreateFeatureScene()
{
    // Styles are set on the sets before they are cloned, so the copies are taken from lines with
    // current colours and widths.
    applyLineStyles();
    return createFeatureScene();
}

void VectorGraphicsGenerator::fillVectorialMetadata(ox::oxVectorialMetadata& metadata) const
{
    metadata.pageWidthInMM = int32_t(d->pageWidth);
    metadata.pageHeightInMM = int32_t(d->pageHeight);
    metadata.lineWidthScale = d->lineScale;
    // Before the first computation just the page size and line scale are filled in; the matrix and
    // the page transformation keep what the caller put there.
    if (!d->exportParameters)
        return;
    std::memcpy(metadata.viewProjection, static_cast<const float*>(d->exportParameters->getViewProjection()),
                sizeof(metadata.viewProjection));
    const ctr::Transform2D& page = d->exportParameters->getNDCToPageTransform();
    // The six values are laid out one by one, so the metadata does not depend on how Transform2D
    // orders its members.
    const float transform[6] = {page.m00, page.m01, page.m10, page.m11, page.tx, page.ty};
    std::memcpy(metadata.ndcToPageTransform, transform, sizeof(transform));
}

// The caller changes this camera in place; the change takes effect at the next updateFeatures.
ox::oxCamera& VectorGraphicsGenerator::getCamera()
{
    return d->camera;
}

// The generator keeps ownership, so the pointer must not be used after its destruction.
ProgressNotifierFrameUpdater* VectorGraphicsGenerator::getProgressUpdater() const
{
    return d->progressUpdater.get();
}

ox::oxProgressNotifier& VectorGraphicsGenerator::getProgressNotifier() const
{
    return *d->notifier;
}

// A style changed directly on the exporter reaches the preview lines at the next applyLineStyles.
ctr::SVGExporter& VectorGraphicsGenerator::editSVGExporter()
{
    return d->svgExporter;
}

const std::vector<ctr::GeometricFeatures>& VectorGraphicsGenerator::getFeatures() const
{
    return d->features;
}

float VectorGraphicsGenerator::getLineScale() const
{
    return d->lineScale;
}

// Meshes first, then section faces, as plain pointers. The next collection clears the records that
// hold them, so they should not be kept across updateFeatures.
std::vector<const ox::oxTriMesh*> VectorGraphicsGenerator::getCollectedMeshes() const
{
    std::vector<const ox::oxTriMesh*> meshes;
    if (!d->meshClusters.empty())
        for (const MeshRecord& record : d->meshClusters.front())
            meshes.push_back(record.geometry.get());
    return meshes;
}

bool VectorGraphicsGenerator::isIdle() const
{
    return d->worker->isIdle();
}

// Waiting does not bring the lines: getFeatures changes when onFeaturesComputationTerminated has
// run.
bool VectorGraphicsGenerator::waitIfBusy()
{
    return d->worker->waitIfBusy();
}

void VectorGraphicsGenerator::onFeaturesComputationTerminated()
{
    // A newer computation was started before this end arrived: its own end
    // will bring its lines, for the camera it was started with.
    if (!d->worker->isIdle())
        return;
    d->features.clear();
    if (d->notifier->shouldCancel()) {
        // A cancelled run has no lines for its view. Forgetting that view keeps the next
        // updateFeatures from taking it as up to date.
        d->resetProjectionSpace();
        emit featuresReady(false);
        return;
    }
    (void)d->worker->takeResults(d->features);
    // Styling comes before the rebuild, so the sets already have their colours and widths when
    // their buffers are loaded.
    applyLineStyles();
    d->rebuildPreview();
    emit featuresReady(true);
}

void VectorGraphicsGenerator::onAppEvent(kydAppEvent event)
{
    if (event != kydAppEventStatusChanged || !d->application)
        return;
    // The preview shows in the export state with the detail "VEC"; a change to another status
    // hides it.
    setPreviewVisible(d->application->getApplicationStatus() == AppStatus(AppStatusExportState, "VEC"));
}

} // namespace kyd
