/*
 * Keeps Qt items for the annotations of each view instance and lays them out over the 3D view.
 * createSubClassData fills a slot with records by walking the annotation tree; position updates
 * and layouts walk the same tree again and match annotations to records by counting, so a changed
 * tree needs a new slot. updateController gathers the frame data from the camera and runs
 * LayoutFunctor on the views that need it. Pixmaps are shared and counted by raster name.
 * Annotation ids stored on the items lead pickAnnotationAt back to a record.
 */
#include "glview/annotation/oxQtAnnotationRenderer.h"

#include "glview/annotation/AnnotationGraphicsItem.h"
#include "glview/widgets/oxQtUtils.h"

#include "scenegraph/annotation/CountAnnotationFunctor.h"
#include "scenegraph/annotation/IterateOverAnnotationTreeFunctorInterface.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/engine/oxGenericRenderingContext.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/nodes/oxScene.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QGraphicsItemGroup>
#include <QtWidgets/QGraphicsLineItem>
#include <QtWidgets/QGraphicsPixmapItem>
#include <QtWidgets/QGraphicsScene>
#include <QtWidgets/QGraphicsView>

#include <algorithm>
#include <cmath>

namespace ox {

namespace {

using SubAnnot = oxAnnotationInterface::SubAnnot;

// Bits of an annotation instance's state, as layOut tests them; the two lowest bits of the same
// value hold the stacking level.
constexpr uint8_t kKeepDetailsBit = 0x08;
constexpr uint8_t kVisibleBit = 0x10;
constexpr uint8_t kHighlightBit = 0x40;
constexpr uint8_t kNeverShrinkBit = 0x80;
// About 14 degrees: a plane whose unit normal is closer than this to the view direction, from
// either side, counts as facing the camera.
constexpr float kFacingCosine = 0.97f;
constexpr double kChildMargin = 2.0;

// Everything kept for one view instance. The records stand in tree order, parent before children,
// and the three functors rely on that order to find their record without a key.
struct QtSubClassData {
    std::vector<QtAnnotationItems> records;
    // Record index of each top-level annotation: children come between them.
    std::vector<size_t> topLevelRecords;
    Wm4::Vector3<float> normal;
    Wm4::Vector3<float> xAxis;
    Wm4::Vector3<float> yAxis;
    // Set when positions change, so that the next frame lays the view out even with a still
    // camera.
    bool dirty = false;
};

// Child offset (dx, dy), y up, of an annotation anchored at a location of
// its parent's box (W, H); (w, h) is the child's box.
QPointF childOffset(uint32_t location, double W, double H, double w, double h)
{
    const double m = kChildMargin;
    // Locations 1 to 3 lie below the parent, 4 to 6 above, 7 to 9 left and 10 to 12 right.
    // Location 1 with a 100 x 20 parent and a 40 x 10 child gives (-30, -17): the left edges meet
    // at -50 and the child's top is 2 under the parent's bottom at -10.
    switch (location) {
    case 1: return {(w - W) / 2, -(H + h) / 2 - m};
    case 2: return {0, -(H + h) / 2 - m};
    case 3: return {(W - w) / 2, -(H + h) / 2 - m};
    case 4: return {(w - W) / 2, (H + h) / 2 + m};
    case 5: return {0, (H + h) / 2 + m};
    case 6: return {(W - w) / 2, (H + h) / 2 + m};
    case 7: return {-(W + w) / 2 - m, (h - H) / 2};
    case 8: return {-(W + w) / 2 - m, 0};
    case 9: return {-(W + w) / 2 - m, (H - h) / 2};
    case 10: return {(W + w) / 2 + m, (h - H) / 2};
    case 11: return {(W + w) / 2 + m, 0};
    case 12: return {(W + w) / 2 + m, (H - h) / 2};
    default: return {0, 0};
    }
}

QGraphicsLineItem* newLine(QGraphicsItem* parent, uint32_t id)
{
    auto* line = new QGraphicsLineItem(0, 0, 1, 1);
    line->hide();
    line->setParentItem(parent);
    line->setZValue(1);
    // Picking reads this id back from whichever item was hit.
    line->setData(oxQtAnnotationRenderer::kAnnotationIdKey, int(id));
    return line;
}

// Makes the items of every annotation of a view, depth first.
class CreateItemsFunctor : public annotation::IterateOverAnnotationTreeFunctorInterface {
public:
    CreateItemsFunctor(QtSubClassData& data, const std::vector<uint32_t>& ids, QGraphicsScene* scene,
                       oxQtAnnotationRenderer* renderer)
        : mData(data), mIds(ids), mScene(scene), mRenderer(renderer)
    {
    }

protected:
    void startProcessingAnnot(const SubAnnot& entry, bool topLevel) override
    {
        // The same two limits as in LayoutFunctor, so both skip the same annotations; a record
        // skipped here keeps its null pointers.
        if (mRecord >= mData.records.size() || mIdIndex >= mIds.size())
            return;
        if (topLevel)
            mData.topLevelRecords.push_back(mRecord);
        const uint32_t id = mIds[mIdIndex];
        QtAnnotationItems& items = mData.records[mRecord++];
        items.group = new QGraphicsItemGroup;
        items.group->setFlag(QGraphicsItem::ItemHasNoContents, true);
        mScene->addItem(items.group);
        // For a raster this constructor takes a reference on the shared pixmap, which lasts until
        // the box is deleted.
        items.box = new AnnotationGraphicsItem(entry, mRenderer);
        items.box->hide();
        items.box->setZValue(2);
        items.box->setData(oxQtAnnotationRenderer::kAnnotationIdKey, int(id));
        items.box->setParentItem(items.group);
        const oxAnnotationInterface& annotation = *entry.annotation;
        for (const oxAnnotationInterface::Leader& leader : annotation.getLeaders()) {
            QtLeaderItems leaderItems;
            leaderItems.line = newLine(items.group, id);
            const QPixmap symbol = mRenderer->getEndSymbol(leader.head);
            // Without a symbol the end type stays 0 and updateLeader moves only the line.
            if (!symbol.isNull()) {
                leaderItems.endSymbol = new QGraphicsPixmapItem(symbol);
                leaderItems.endSymbol->hide();
                leaderItems.endSymbol->setParentItem(items.group);
                leaderItems.endSymbol->setZValue(2);
                leaderItems.endSymbol->setData(oxQtAnnotationRenderer::kAnnotationIdKey, int(id));
                leaderItems.endType = leader.head;
            }
            items.leaders.push_back(leaderItems);
        }
        for (size_t i = 0; i < annotation.getMeasureLeaders().size(); ++i) {
            QtMeasureItems measure;
            for (QGraphicsLineItem*& line : measure.lines)
                line = newLine(items.group, id);
            items.measures.push_back(measure);
        }
    }

    void endProcessingAnnot(const SubAnnot&, bool topLevel) override
    {
        // Children share their top-level annotation's id.
        if (topLevel)
            ++mIdIndex;
    }

private:
    QtSubClassData& mData;
    const std::vector<uint32_t>& mIds;
    QGraphicsScene* mScene;
    oxQtAnnotationRenderer* mRenderer;
    size_t mRecord = 0;
    size_t mIdIndex = 0;
};

// Places the world points of every record with the view instance's transformation.
class UpdatePositionsFunctor : public annotation::IterateOverAnnotationTreeFunctorInterface {
public:
    UpdatePositionsFunctor(QtSubClassData& data, const oxGenericTransformation<float>& transform)
        : mData(data), mTransform(transform)
    {
    }

protected:
    void startProcessingAnnot(const SubAnnot& entry, bool topLevel) override
    {
        if (mRecord >= mData.records.size())
            return;
        const oxAnnotationInterface& annotation = *entry.annotation;
        // The locks are read at the top level and kept for the children that follow, whose own
        // flags are not consulted.
        if (topLevel) {
            mFrameLocked = annotation.isFlagSet(oxAnnotationInterface::kFrameLockedFlag);
            mScaleLocked = annotation.isFlagSet(oxAnnotationInterface::kScaleLockedFlag);
        }
        QtAnnotationItems& items = mData.records[mRecord++];
        items.worldPosition = mTransform.ApplyForward(annotation.getPosition(), true);
        const auto& leaders = annotation.getLeaders();
        // Bounded by both lists: a record that got no items in the create pass has no leaders to
        // fill.
        for (size_t i = 0; i < leaders.size() && i < items.leaders.size(); ++i)
            items.leaders[i].worldPoint = mTransform.ApplyForward(leaders[i].point, true);
        const auto& measures = annotation.getMeasureLeaders();
        for (size_t i = 0; i < measures.size() && i < items.measures.size(); ++i) {
            QtMeasureItems& measure = items.measures[i];
            measure.firstPoint = mTransform.ApplyForward(measures[i].a, true);
            measure.secondPoint = mTransform.ApplyForward(measures[i].b, true);
            // The extension is a direction, hence false where the points pass true.
            measure.extension = mTransform.ApplyForward(measures[i].offset, false);
            measure.arrowDirection = measures[i].arrowDirection;
        }
        items.frameLocked = mFrameLocked;
        items.scaleLocked = mScaleLocked;
    }

private:
    QtSubClassData& mData;
    const oxGenericTransformation<float>& mTransform;
    size_t mRecord = 0;
    bool mFrameLocked = false;
    bool mScaleLocked = false;
};

} // namespace

struct oxQtAnnotationRenderer::Private {
    std::map<std::string, std::pair<QPixmap, int>> pixmaps;
    // A null entry is a free slot; the index is what a view instance holds as its subClassDataId.
    std::vector<std::unique_ptr<QtSubClassData>> subClassData;
    std::map<int, QPixmap> endSymbols;
    MyQGraphicsNodeItem* root = nullptr;
    MyQGraphicsNodeItem* layers[3] = {nullptr, nullptr, nullptr};
    QGraphicsScene* scene = nullptr;
    QGraphicsView* view = nullptr;
};

namespace {

// Lays out the annotations of one view instance for the current camera.
class LayoutFunctor : public annotation::IterateOverAnnotationTreeFunctorInterface {
public:
    // Values shared by the views of one frame; only facing is set again for each view.
    struct Frame {
        oxAnnotationProjection projection;
        const oxCamera* camera = nullptr;
        const oxAnnotationRendererInterface::AnnotationRenderSettings* settings = nullptr;
        MyQGraphicsNodeItem* const* layers = nullptr;
        QColor highlight;
        // World size of one pixel at depth 1.
        float pixelFactor = 0.0f;
        bool facing = false;
    };

    LayoutFunctor(QtSubClassData& data, const std::vector<uint32_t>& ids,
                  const std::vector<oxAnnotationRendererInterface::AnnotationInstance>& instances, const Frame& frame)
        : mData(data), mIds(ids), mInstances(instances), mFrame(frame)
    {
    }

protected:
    void startProcessingAnnot(const SubAnnot& entry, bool) override
    {
        // An entry is pushed even when no record is left, so that endProcessingAnnot can pop one
        // for each annotation.
        Ancestor ancestor;
        ancestor.anchor = entry.anchor;
        if (mRecord < mData.records.size() && mIdIndex < mIds.size()) {
            ancestor.items = &mData.records[mRecord++];
            // A child placed relative to its parent pushes nothing and so uses the position of its
            // nearest absolutely placed ancestor. The first record pushes in any case, which keeps
            // mPositions.back() valid in layOut.
            if (entry.anchor == oxAnnotationInterface::AL_Abs || mPositions.empty()) {
                mPositions.push_back(ancestor.items->worldPosition);
                ancestor.pushedPosition = true;
            }
        }
        mAncestors.push_back(ancestor);
        if (ancestor.items)
            layOut(*ancestor.items);
    }

    void endProcessingAnnot(const SubAnnot&, bool topLevel) override
    {
        if (topLevel)
            ++mIdIndex;
        if (mAncestors.back().pushedPosition)
            mPositions.pop_back();
        mAncestors.pop_back();
    }

private:
    struct Ancestor {
        QtAnnotationItems* items = nullptr;
        uint32_t anchor = 0;
        bool pushedPosition = false;
    };

    // Shows or hides the items of one annotation and places them: state and level first, then the
    // scale, the offset along the chain of parents, the box, and last the lines, which need the
    // final label point.
    void layOut(QtAnnotationItems& items)
    {
        const auto& settings = *mFrame.settings;
        const Wm4::Vector3<float> anchor = mPositions.back();
        const uint32_t id = mIds[mIdIndex];
        // An id outside the list counts as state 0 and so is hidden.
        const uint8_t state = id < mInstances.size() ? mInstances[id].state : 0;
        if (!(state & kVisibleBit)) {
            hideAll(items);
            return;
        }
        const int level = state & 3;
        if (level == 0) {
            items.group->setParentItem(nullptr);
            items.group->hide();
        } else {
            MyQGraphicsNodeItem* layer = mFrame.layers[level - 1];
            if (items.group->parentItem() != layer)
                items.group->setParentItem(layer);
            items.group->show();
        }

        const oxAnnotationProjection& projection = mFrame.projection;
        const Wm4::Matrix4<float>& vp = projection.viewProjection;
        Wm4::Vector3<float> screen;
        const bool inFront = projectToScreen(anchor, vp, projection.width, projection.height, screen);
        const float depth = screen[2];
        float scale = 1.0f;
        // Up to scaleDistance a label keeps its full size; beyond it the size falls with depth:
        // distance 100 and depth 400 give 0.25.
        if (inFront && depth > settings.scaleDistance && !items.scaleLocked && !(state & kNeverShrinkBit))
            scale = settings.scaleDistance / depth;

        // The offset of a child label from its absolutely placed ancestor, y up.
        QPointF offset(0, 0);
        // Adds one offset per step from this label up to its parent and stops at the first link
        // that is not one of the 12 box locations. The sizes are unscaled; the scale is applied to
        // the sum further down.
        for (size_t i = mAncestors.size() - 1; i > 0; --i) {
            const Ancestor& child = mAncestors[i];
            if (child.anchor < 1 || child.anchor > 12 || !child.items || !mAncestors[i - 1].items)
                break;
            const QSizeF parentBox = mAncestors[i - 1].items->box->mSize;
            const QSizeF childBox = child.items->box->mSize;
            offset += childOffset(child.anchor, parentBox.width(), parentBox.height(), childBox.width(),
                                  childBox.height());
        }
        // The depth has a meaning only in front of the camera, so the placement below must not run
        // without this test.
        if (!inFront || scale < settings.hideFactor) {
            hideAll(items);
            return;
        }

        // Policy 1 switches the plane lock off, 2 forces it on for each label, and another value
        // leaves it to the annotation's flag.
        const int policy = int(settings.setting7);
        const bool locked = (items.frameLocked && policy != 1) || policy == 2;
        const QColor color = (state & kHighlightBit) ? mFrame.highlight : QColor(Qt::black);
        AnnotationGraphicsItem& box = *items.box;
        // A quad left from an earlier frame would make paint skip the frame and the contents.
        box.mProjectedQuad.clear();
        bool behind = false;
        Wm4::Vector3<float> label;
        const double ox = offset.x(), oy = offset.y();
        if (locked && !mFrame.facing) {
            // The label lies in its 3D plane: a projected quad without contents.
            const float pf = mFrame.pixelFactor;
            // Half the width in world units, so that the quad covers the scaled box size in pixels
            // when seen head on: width 100, scale 0.5, depth 10 and pf 0.002 give 0.5, a full
            // width of 1 at 0.02 per pixel, or 50 pixels.
            const float hw = pf * float(box.mSize.width() * scale) * depth * 0.5f;
            const float hh = box.mSize.width() > 0 ? hw * float(box.mSize.height() / box.mSize.width()) : 0.0f;
            const Wm4::Vector3<float> centre = anchor + mData.xAxis * (depth * float(ox) * pf * scale) +
                                               mData.yAxis * (depth * float(oy) * pf * scale);
            const Wm4::Vector3<float> corners[4] = {
                centre - mData.xAxis * hw - mData.yAxis * hh, centre - mData.xAxis * hw + mData.yAxis * hh,
                centre + mData.xAxis * hw + mData.yAxis * hh, centre + mData.xAxis * hw - mData.yAxis * hh};
            Wm4::Vector3<float> sum(0, 0, 0);
            for (const Wm4::Vector3<float>& corner : corners) {
                Wm4::Vector3<float> projected;
                if (!projectToScreen(corner, vp, projection.width, projection.height, projected)) {
                    behind = true;
                    break;
                }
                box.mProjectedQuad << QPointF(projected[0], projected[1]);
                sum += projected;
            }
            label = Wm4::Vector3<float>(sum[0] / 4.0f, sum[1] / 4.0f, depth);
            // The quad is already in screen pixels, so the item's scale and transformation must be
            // neutral.
            box.mDrawContents = false;
            box.setScale(1.0);
            box.setTransform(QTransform());
        } else {
            // At or below this scale the box is drawn as an empty frame. The keep-details bit
            // moves the limit to hideFactor, under which the label is hidden anyway, so the
            // contents stay at each visible scale above it.
            const float minimum = (state & kKeepDetailsBit) ? settings.hideFactor : settings.drawFactor;
            box.mDrawContents = scale > minimum;
            box.setScale(scale);
            if (locked) {
                // The plane faces the camera: turned as the plane is on screen.
                const Wm4::Matrix4<float>& view = mFrame.camera->getView();
                // Only the rotation part of the view matrix is used, as v is a direction; its
                // depth component is dropped.
                auto direction = [&view](const Wm4::Vector3<float>& v) {
                    return Wm4::Vector3<float>(v[0] * view(0, 0) + v[1] * view(1, 0) + v[2] * view(2, 0),
                                               v[0] * view(0, 1) + v[1] * view(1, 1) + v[2] * view(2, 1), 0.0f);
                };
                const Wm4::Vector3<float> xv = direction(mData.xAxis);
                const Wm4::Vector3<float> yv = direction(mData.yAxis);
                // Qt maps x' = xv[0] * x + xv[1] * y + dx and y' = yv[0] * x + yv[1] * y + dy,
                // with y down. For a plane that is not turned on screen this is just the shift to
                // the anchor.
                const QTransform affine(xv[0], yv[0], xv[1], yv[1], screen[0], screen[1]);
                // In a Qt product the left factor applies first: the offset is taken along the
                // plane's axes, then turned with them. Its y is negated because offsets count
                // upwards. The box's own scale acts before both, so the offset has to carry the
                // factor itself.
                box.setTransform(QTransform::fromTranslate(ox * scale, -oy * scale) * affine);
                label = Wm4::Vector3<float>(float(screen[0] + scale * (ox * xv[0] + oy * yv[0])),
                                            float(screen[1] - scale * (ox * xv[1] + oy * yv[1])), depth);
            } else {
                const double x = screen[0] + ox * scale;
                const double y = screen[1] - oy * scale;
                box.setTransform(QTransform::fromTranslate(x, y));
                label = Wm4::Vector3<float>(float(x), float(y), depth);
            }
        }
        // Comes after the quad is final, since the rectangle is taken from it when there is one.
        box.updateBoundingRect();
        box.show();
        box.mPenColor = color;
        box.update();
        // Nearer annotations cover farther ones within the same layer.
        items.group->setZValue(-depth);

        oxAnnotationProjection coloured = projection;
        coloured.color = color;
        for (QtLeaderItems& leader : items.leaders)
            updateLeader(leader, coloured, label, scale);
        for (QtMeasureItems& measure : items.measures)
            updateMeasure(measure, coloured, anchor, label, scale, scale > settings.drawFactor, *mFrame.camera);
        // A corner behind the camera hides the whole annotation. This comes last because the box
        // and the lines have been shown above.
        if (behind)
            hideAll(items);
    }

    QtSubClassData& mData;
    const std::vector<uint32_t>& mIds;
    const std::vector<oxAnnotationRendererInterface::AnnotationInstance>& mInstances;
    const Frame& mFrame;
    std::vector<Ancestor> mAncestors;
    std::vector<Wm4::Vector3<float>> mPositions;
    size_t mRecord = 0;
    size_t mIdIndex = 0;
};

void hideEverything(QtSubClassData& data)
{
    for (QtAnnotationItems& items : data.records)
        hideAll(items);
}

// Cells of the 96 x 96 sheet per leader end type; the cross is the plus cell
// turned by 45 degrees when it is drawn.
const std::map<int, QRect>& endSymbolCells()
{
    static const std::map<int, QRect> cells = {{1, QRect(0, 0, 32, 32)},   {2, QRect(0, 64, 32, 32)},
                                               {3, QRect(64, 64, 32, 32)}, {4, QRect(64, 0, 32, 32)},
                                               {5, QRect(64, 0, 32, 32)},  {6, QRect(32, 32, 32, 32)}};
    return cells;
}

} // namespace

QString oxQtAnnotationRenderer::LeaderShapePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/resources/textures/annotation_leader_shape.png");
}

oxQtAnnotationRenderer::oxQtAnnotationRenderer(QGraphicsView* view, oxPointer<oxNode> root, float zValue)
    : oxAnnotationRendererInterface(std::move(root)), mPrivate(std::make_unique<Private>())
{
    mPrivate->view = view;
    // The view must already have its scene; the root and each annotation group are added to it.
    mPrivate->scene = view->scene();
    setPriority(1001);
    mPrivate->root = new MyQGraphicsNodeItem;
    mPrivate->root->setZValue(zValue);
    mPrivate->scene->addItem(mPrivate->root);
    // Level 3 gets the highest z value and so lies on top.
    for (int level = 3; level >= 1; --level) {
        auto* layer = new MyQGraphicsNodeItem(mPrivate->root);
        layer->setZValue(level);
        layer->setFlag(QGraphicsItem::ItemHasNoContents, true);
        mPrivate->layers[level - 1] = layer;
    }
    // A missing sheet gives empty symbols.
    const QPixmap sheet(LeaderShapePath());
    if (!sheet.isNull()) {
        // 24 x 24 is the size that updateLeader's reference points (12, 12) and (12, 24) assume.
        for (const auto& [type, cell] : endSymbolCells())
            mPrivate->endSymbols[type] =
                sheet.copy(cell).scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
}

oxQtAnnotationRenderer::~oxQtAnnotationRenderer()
{
    // The size is read again on each pass because releasing trims free slots off the end; a slot
    // in use is not trimmed, so each one is reached. Deleting the boxes calls releasePixmap, which
    // needs mPrivate alive.
    for (uint32_t slot = 0; slot < mPrivate->subClassData.size(); ++slot)
        releaseSubClassData(slot);
    if (mPrivate->root) {
        if (mPrivate->root->scene())
            mPrivate->root->scene()->removeItem(mPrivate->root);
        delete mPrivate->root;
    }
}

MyQGraphicsNodeItem* oxQtAnnotationRenderer::getRootItem() const
{
    return mPrivate->root;
}

QPixmap oxQtAnnotationRenderer::getEndSymbol(int endType) const
{
    // An unknown type or a missing sheet gives a null pixmap, which the create pass takes as no
    // symbol.
    auto found = mPrivate->endSymbols.find(endType);
    return found == mPrivate->endSymbols.end() ? QPixmap() : found->second;
}

void oxQtAnnotationRenderer::getPixmap(const std::string& rasterName, QPixmap& out)
{
    // A new name gets an entry with count 0, so only the first user has the raster converted;
    // later ones receive a copy that shares the pixel data.
    auto& [pixmap, count] = mPrivate->pixmaps[rasterName];
    if (count == 0)
        pixmap = QPixmap::fromImage(oxQtUtils::oxImageToQImage(getRasterData(rasterName)));
    ++count;
    out = pixmap;
}

void oxQtAnnotationRenderer::releasePixmap(const std::string& rasterName)
{
    auto found = mPrivate->pixmaps.find(rasterName);
    if (found == mPrivate->pixmaps.end())
        return;
    if (--found->second.second <= 0)
        mPrivate->pixmaps.erase(found);
}

int oxQtAnnotationRenderer::pixmapCount(const std::string& rasterName) const
{
    auto found = mPrivate->pixmaps.find(rasterName);
    return found == mPrivate->pixmaps.end() ? 0 : found->second.second;
}

// Like projectToScreen, but able to keep off-screen points on the border. The work is done in
// coordinates from -1 to 1 and turned into pixels at the end. On the NotProjected returns out is
// not in pixels: it is zero for w = 0, else the unclamped quotients with w.
oxQtAnnotationRenderer::ProjectionResult oxQtAnnotationRenderer::ProjectPointToScreen(
    const Wm4::Vector3<float>& p, const Wm4::Matrix4<float>& m, int width, int height, ProjectionPolicy policy,
    Wm4::Vector3<float>& out)
{
    float x, y, w;
    clipCoordinates(p, m, x, y, w);
    out = Wm4::Vector3<float>(0, 0, 0);
    if (w == 0.0f)
        return NotProjected;
    float nx = x / w, ny = y / w;
    out = Wm4::Vector3<float>(nx, ny, w);
    ProjectionResult result = ProjectedInside;
    auto clamp = [](float& v) {
        const float before = v;
        v = v <= -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
        return v != before;
    };
    if (w > 0.0f) {
        if (policy != NoClamping) {
            const bool changedX = clamp(nx);
            const bool changedY = clamp(ny);
            if (changedX || changedY)
                result = ProjectedOnBorder;
        }
    } else {
        if (policy != ClampAndMirrorBehind)
            return NotProjected;
        // Dividing by a negative w mirrors the point, and negating undoes this: x = 2 with w = -4
        // gives -0.5 and then 0.5, the side on which the point lies.
        nx = -nx;
        ny = -ny;
        if (nx > -1.0f && nx < 1.0f && ny > -1.0f && ny < 1.0f) {
            // Inside: pushed to the nearest border.
            const float left = 1.0f + nx, right = 1.0f - nx, bottom = 1.0f + ny, top = 1.0f - ny;
            // With nx = 0.5 and ny = 0.2 the distances are 1.5, 0.5, 1.2 and 0.8, so nx becomes 1
            // and ny stays. On a tie the order left, right, bottom, top decides.
            const float nearest = std::min({left, right, bottom, top});
            if (left == nearest)
                nx = -1.0f;
            else if (right == nearest)
                nx = 1.0f;
            else if (bottom == nearest)
                ny = -1.0f;
            else
                ny = 1.0f;
        } else {
            clamp(nx);
            clamp(ny);
        }
        result = ProjectedOnBorder;
    }
    out = Wm4::Vector3<float>((nx + 1.0f) * 0.5f * float(width), (1.0f - (ny + 1.0f) * 0.5f) * float(height), w);
    return result;
}

bool oxQtAnnotationRenderer::pickAnnotationAt(int x, int y, unsigned int& annotationIndex,
                                              Wm4::Vector3<float>& position) const
{
    const auto& instances = getAnnotationInstanceVector();
    // Qt lists the items topmost first, so the first one that leads to a live record wins.
    for (QGraphicsItem* item : mPrivate->view->items(x, y)) {
        const QVariant value = item->data(kAnnotationIdKey);
        // Groups, layers and the root carry no id and are passed over.
        if (!value.isValid())
            continue;
        const int id = value.toInt();
        if (id < 0 || size_t(id) >= instances.size() || !instances[size_t(id)].viewInstance)
            continue;
        const auto& instance = instances[size_t(id)];
        const uint32_t slot = instance.viewInstance->subClassDataId;
        if (slot >= mPrivate->subClassData.size() || !mPrivate->subClassData[slot])
            continue;
        const QtSubClassData& data = *mPrivate->subClassData[slot];
        if (instance.annotationIndex >= data.topLevelRecords.size())
            continue;
        // A child's items carry the id of its top-level annotation, so a hit on a child reports
        // that annotation and its position.
        const size_t record = data.topLevelRecords[size_t(instance.annotationIndex)];
        if (record >= data.records.size())
            continue;
        annotationIndex = unsigned(id);
        position = data.records[record].worldPosition;
        return true;
    }
    return false;
}

const QtAnnotationItems* oxQtAnnotationRenderer::getItems(uint32_t slot, size_t record) const
{
    if (slot >= mPrivate->subClassData.size() || !mPrivate->subClassData[slot] || record >= mPrivate->subClassData[slot]->records.size())
        return nullptr;
    // Points into the slot's records, so it is valid only until the slot is released.
    return &mPrivate->subClassData[slot]->records[record];
}

size_t oxQtAnnotationRenderer::slotCount() const
{
    return mPrivate->subClassData.size();
}

uint32_t oxQtAnnotationRenderer::createSubClassData(const ViewInstance& instance)
{
    auto& all = mPrivate->subClassData;
    // Reuses the first free slot. The slot number is taken before emplace_back, which invalidates
    // the iterator.
    auto free = std::find(all.begin(), all.end(), nullptr);
    const uint32_t slot = uint32_t(free - all.begin());
    if (free == all.end())
        all.emplace_back();
    all[slot] = std::make_unique<QtSubClassData>();
    QtSubClassData& data = *all[slot];
    if (instance.view) {
        uint32_t count = 0;
        annotation::CountAnnotationFunctor counter(count);
        counter.iterateOverAnnotationTree(instance.view->annotations);
        data.records.resize(count);
        CreateItemsFunctor create(data, instance.annotationIds, mPrivate->scene, this);
        create.iterateOverAnnotationTree(instance.view->annotations);
    }
    // Comes last because it writes into the leader and measurement entries made above.
    updateSubClassDataPositions(slot, instance);
    return slot;
}

bool oxQtAnnotationRenderer::updateSubClassDataPositions(uint32_t slot, const ViewInstance& instance)
{
    if (slot >= mPrivate->subClassData.size() || !mPrivate->subClassData[slot])
        return false;
    QtSubClassData& data = *mPrivate->subClassData[slot];
    oxGenericTransformation<float> transform = instance.transformation;
    if (instance.view) {
        oxGenericTransformation<float> plane;
        instance.view->getPlaneTransform(plane);
        // The plane's transformation applies first.
        transform.Product(instance.transformation, plane);
        UpdatePositionsFunctor update(data, transform);
        update.iterateOverAnnotationTree(instance.view->annotations);
    }
    data.xAxis = transform.ApplyForward(Wm4::Vector3<float>::UNIT_X, false);
    data.yAxis = transform.ApplyForward(Wm4::Vector3<float>::UNIT_Y, false);
    data.normal = transform.ApplyForward(Wm4::Vector3<float>::UNIT_Z, false);
    // updateController skips views in which nothing changed; this makes it take the view once
    // more.
    data.dirty = true;
    return true;
}

void oxQtAnnotationRenderer::releaseSubClassData(uint32_t slot)
{
    auto& all = mPrivate->subClassData;
    if (slot >= all.size() || !all[slot])
        return;
    for (QtAnnotationItems& items : all[slot]->records) {
        if (!items.group)
            continue;
        items.group->setParentItem(nullptr);
        // Deleting the group deletes the label (releasing its raster), the
        // lines and the symbols.
        delete items.group;
    }
    all[slot].reset();
    // Only the tail is trimmed: inner slots must keep their index because view instances hold it.
    // A list of A, free, C shrinks to A alone when C is released.
    while (!all.empty() && !all.back())
        all.pop_back();
}

void oxQtAnnotationRenderer::updateController(oxGenericRenderingContext* context)
{
    oxEngineInterface* engine = context ? context->mEngine : nullptr;
    if (!engine)
        return;
    // Held for the frame: the scene must not go while its annotations are laid out.
    oxPointer<oxScene> scene(engine->getScene());
    const oxCamera* camera = engine->getCamera();
    if (!scene || !camera)
        return;
    const bool cameraMoved = (scene->getDirtinessFlags() & (SF_CAMERA_NODE | SF_CAMERA)) != 0;

    LayoutFunctor::Frame frame;
    // View first, then projection, matching the row-vector convention of clipCoordinates.
    frame.projection.viewProjection = camera->getView() * camera->getProjection();
    engine->getViewport(frame.projection.width, frame.projection.height);
    const Wm4::ColorRGB highlight = editRendererSettings().computePulsedHighlightColor(double(context->mLastTime));
    frame.highlight = QColor(int(highlight.R() * 255.0f), int(highlight.G() * 255.0f), int(highlight.B() * 255.0f));
    float rMin, rMax, uMin, uMax, dMin, dMax;
    camera->GetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
    // An empty viewport or a dMin of 0 gives 0 rather than a division by zero.
    frame.pixelFactor =
        frame.projection.width > 0 && dMin != 0.0f ? (rMax - rMin) / float(frame.projection.width) / dMin : 0.0f;
    frame.camera = camera;
    frame.settings = &editRendererSettings();
    frame.layers = mPrivate->layers;
    const Wm4::Vector3<float> direction = camera->GetDVector();

    const ViewInstanceMap& views = getViewInstanceMap();
    for (auto position = views.begin(); position != views.end(); ++position) {
        const ViewInstance& instance = *position->second;
        if (instance.subClassDataId >= mPrivate->subClassData.size() || !mPrivate->subClassData[instance.subClassDataId])
            continue;
        QtSubClassData& data = *mPrivate->subClassData[instance.subClassDataId];
        bool changed = false;
        // Runs for each view with a live slot, since its result is one of the three reasons for a
        // new layout.
        updateCumulatedStates(position, changed);
        if (!changed && !cameraMoved && !data.dirty)
            continue;
        data.dirty = false;
        frame.facing = std::fabs(direction.Dot(data.normal)) > kFacingCosine;
        // A view that is switched off has its items hidden and is then skipped while nothing
        // changes.
        if (instance.cumulatedState == 0 || !instance.view) {
            hideEverything(data);
            continue;
        }
        LayoutFunctor layout(data, instance.annotationIds, getAnnotationInstanceVector(), frame);
        layout.iterateOverAnnotationTree(instance.view->annotations);
    }
}

} // namespace ox
