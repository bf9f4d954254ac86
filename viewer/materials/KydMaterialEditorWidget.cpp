/*
 * Keeps a scrolling list of materials in step with the material manager and the application's
 * selection. Manager signals add and remove models in the grid, while row signals come back here
 * to change the current material or open the library dialog. Row clicks, selection changes, object
 * picks and newly made materials all store mCurrentId and then re-mark the models, so that id is
 * the state they share. Probing is a separate mode: an application-wide event filter waits for the
 * next mouse release and turns a left release over the 3D view into a pick request.
 */
#include "viewer/materials/KydMaterialEditorWidget.h"

#include "viewer/materials/KydMaterialLibraryWidget.h"
#include "viewer/materials/KydMaterialWidget.h"
#include "viewer/materials/KydMaterialWidgetModel.h"
#include "viewer/materials/detail/MaterialEditorWidgetForm.h"
#include "viewer/materials/oxFlowLayoutWidgetInfinite.h"
#include "viewer/picking/KydSelectMaterialPickListener.h"

#include "kernel/application/KydPickingListener.h"
#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/reports/ActivityReport.h"
#include "kernel/selection/oxDMSelection.h"

#include "platform/wm4/Wm4Vector2.h"

#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <vector>

namespace kyd {

namespace {

const char* const kLibraryIdFormat = "application/kydMaterial.LibraryId";

} // namespace

// A null application is allowed: the manager and selection signals then stay unconnected and the
// list gets no materials from them. The form must be set up first, because the grid, the scroll
// bar connections and the event filters all use its scroll area.
KydMaterialEditorWidget::KydMaterialEditorWidget(oxDMIApplication* application, QWidget* parent,
                                                 Qt::WindowFlags flags)
    : QWidget(parent, flags), mForm(std::make_unique<detail::MaterialEditorWidgetForm>()), mApplication(application)
{
    // The row's editMaterial reaches the editor queued.
    static const int materialIdType = qRegisterMetaType<MaterialId>("kyd::MaterialId");
    (void)materialIdType;
    mForm->setupUi(this);
    KydMaterialWidget::setDMIApplication(mApplication);

    mGrid = std::make_unique<Grid>(mForm->sceneScrollArea, this);
    delete mForm->scenePageContents;
    mForm->scenePageContents = nullptr;

    mGrid->setObjectName(QStringLiteral("materialInfiniteScroll"));
    mGrid->setStyleSheet(QStringLiteral("#materialInfiniteScroll{background: transparent;}"));
    mGrid->installEventFilter(this);
    mGrid->setAcceptDrops(true);
    mGrid->show();
    mGrid->flowLayout()->setContentsMargins(0, 0, 0, 0);

    QScrollBar* bar = mForm->sceneScrollArea->verticalScrollBar();
    // Connected before the width update below; Qt calls slots in connection order, so on each
    // range change the pending row is scrolled to first.
    connect(bar, &QScrollBar::rangeChanged, this, &KydMaterialEditorWidget::ensureVisibleItem);
    if (mApplication)
        connect(&mApplication->getSelection(), &oxDMSelection::materialChanged, this,
                &KydMaterialEditorWidget::onMaterialSelectedChanged);
    // This filter reports resizes of the scroll area, the one on the grid reports drags; both
    // arrive in eventFilter, which tells them apart by the watched object.
    mForm->sceneScrollArea->installEventFilter(this);
    if (layout())
        layout()->invalidate();

    mDialog = std::make_unique<KydMaterialLibraryWidget>(mApplication, mApplication ? mApplication->getMainWindow() : nullptr,
                                                         Qt::FramelessWindowHint);
    mDialog->initializeLibrary();

    if (kydMaterialManager* materials = mApplication ? mApplication->getMaterialManager() : nullptr) {
        connect(materials, &kydMaterialManager::materialInstanciated, this,
                &KydMaterialEditorWidget::onMaterialInstanciated);
        connect(materials, &kydMaterialManager::materialDeleted, this, &KydMaterialEditorWidget::onMaterialDeleted);
        connect(materials, &kydMaterialManager::materialCleared, this, &KydMaterialEditorWidget::onMaterialCleared);
    }
    // The range changes when rows come or go, which can make the scroll bar appear or vanish and
    // so change the width left for rows.
    connect(bar, &QScrollBar::rangeChanged, this, &KydMaterialEditorWidget::updateMaterialWidgetSize);
}

// A probe still running has changed application-wide state (cursor, event filter, picking), so it
// is ended first, while the members it uses are still alive.
KydMaterialEditorWidget::~KydMaterialEditorWidget()
{
    if (mProbing)
        endProbe();
    mPendingModel = nullptr;
    mGrid->clearModels();
    mDialog.reset();
    mGrid.reset();
}

QScrollArea* KydMaterialEditorWidget::getScrollArea() const
{
    return mForm->sceneScrollArea;
}

QWidget* KydMaterialEditorWidget::getProbeButton() const
{
    return mForm->probeButton;
}

QWidget* KydMaterialEditorWidget::getNewMaterialButton() const
{
    return mForm->newMaterialButton;
}

// Builds one row without a parent and wires it both ways: its signals come here, and the manager's
// name and thumbnail changes go straight to the row. The width is the full scroll area width until
// updateMaterialWidgetSize next runs.
KydMaterialWidget* KydMaterialEditorWidget::createWidget()
{
    auto* row = new KydMaterialWidget;
    connect(row, &KydMaterialWidget::materialSelected, this, &KydMaterialEditorWidget::onInstanciateMaterialSelected);
    // Queued, so the modal dialog starts from the event loop after the row's own handler has
    // returned, not nested inside it.
    connect(row, &KydMaterialWidget::editMaterial, this, &KydMaterialEditorWidget::onEditMaterial,
            Qt::QueuedConnection);
    if (kydMaterialManager* materials = mApplication ? mApplication->getMaterialManager() : nullptr) {
        connect(materials, &kydMaterialManager::materialNameChanged, row, &KydMaterialWidget::onMaterialNameChanged);
        connect(materials, &kydMaterialManager::materialThumbnailIdChanged, row,
                &KydMaterialWidget::onMaterialThumbnailIdChanged);
    }
    const int width = mForm->sceneScrollArea->width();
    row->setMinimumWidth(width);
    row->setMaximumWidth(width);
    return row;
}

// Rebuilds the list from nothing. Each id goes through onMaterialInstanciated, so the default
// material is skipped and an id that occurs twice gets one model.
void KydMaterialEditorWidget::initializeMaterials()
{
    // Cleared before the models go, so that a later range change can't scroll to a model the grid
    // no longer holds.
    mPendingModel = nullptr;
    mGrid->clearModels();
    mGrid->deleteItemWidgets();
    const kydMaterialManager* materials = mApplication ? mApplication->getMaterialManager() : nullptr;
    if (!materials)
        return;
    std::vector<MaterialId> ids;
    materials->getViewMaterialIds(ids);
    for (const MaterialId id : ids)
        onMaterialInstanciated(id);
}

void KydMaterialEditorWidget::clearMaterials()
{
    mPendingModel = nullptr;
    mGrid->clearModels();
    mGrid->deleteItemWidgets();
}

KydMaterialWidgetModel* KydMaterialEditorWidget::findModel(MaterialId id) const
{
    for (KydMaterialWidgetModel* model : mGrid->models())
        if (model->getMaterialId() == id)
            return model;
    return nullptr;
}

// Visits every model instead of stopping at the match, because the previously selected one has to
// be unmarked too. An id without a model, such as null after a pick on empty background, leaves no
// row selected.
void KydMaterialEditorWidget::markCurrent(MaterialId id, bool ensureVisible)
{
    KydMaterialWidgetModel* match = nullptr;
    for (KydMaterialWidgetModel* model : mGrid->models()) {
        const bool current = model->getMaterialId() == id;
        model->setSelected(current);
        if (current)
            match = model;
    }
    if (ensureVisible && match)
        mGrid->ensureModelVisible(match);
}

// Storing the id before marking also settles the echo: when the selection then reports the same
// material, onMaterialSelectedChanged returns early and doesn't force a scroll that the row hadn't
// asked for.
void KydMaterialEditorWidget::onInstanciateMaterialSelected(MaterialId id, bool ensureVisible)
{
    if (id == mCurrentId)
        return;
    mCurrentId = id;
    markCurrent(id, ensureVisible);
}

void KydMaterialEditorWidget::onMaterialSelectedChanged()
{
    if (!mApplication)
        return;
    const MaterialId id = mApplication->getSelection().getSelectedMaterialId();
    if (id == mCurrentId)
        return;
    mCurrentId = id;
    markCurrent(id, true);
}

// Unlike the other selection paths, this one doesn't return early for the current id, so picking
// an object with the material already selected still scrolls back to its row.
void KydMaterialEditorWidget::onObjectPicked(const oxDMInstanceId& instance)
{
    const kydMaterialManager* materials = mApplication ? mApplication->getMaterialManager() : nullptr;
    const MaterialId id = instance == oxDMInstanceId::null || !materials
                              ? MaterialId::null
                              : materials->getViewMaterialIdFromInstance(instance);
    mCurrentId = id;
    markCurrent(id, true);
}

// Adds a model unless the id is the default material or is already listed. Only a material
// announced while mNewMaterial is set becomes current and is scrolled to; others are appended
// quietly. The flag is used up by the first id that isn't the default one.
void KydMaterialEditorWidget::onMaterialInstanciated(MaterialId id)
{
    if (id == MaterialId::defaultMaterial)
        return;
    if (findModel(id)) {
        mNewMaterial = false;
        return;
    }
    auto* model = new KydMaterialWidgetModel(id);
    // Set before the append, so a range change during the append already finds the model.
    if (mNewMaterial)
        mPendingModel = model;
    mGrid->appendModel(model);
    if (mNewMaterial && id != mCurrentId) {
        mCurrentId = id;
        markCurrent(id, true);
    }
    mNewMaterial = false;
}

// Second half of showing a new material: the scroll bar can reach the new row only once its range
// has grown, so the scroll is done on that change. Clearing the pointer makes it happen once, and
// later range changes leave the user's position alone.
void KydMaterialEditorWidget::ensureVisibleItem()
{
    if (!mPendingModel)
        return;
    mGrid->ensureModelVisible(mPendingModel);
    mPendingModel = nullptr;
}

// An id without a model returns early, so the activity counts change only when a row is really
// removed.
void KydMaterialEditorWidget::onMaterialDeleted(MaterialId id)
{
    KydMaterialWidgetModel* model = findModel(id);
    if (!model)
        return;
    if (model == mPendingModel)
        mPendingModel = nullptr;
    mGrid->removeModel(model);
    if (mApplication) {
        mApplication->editActivityReport().updateCount("authoring/material/count", -1, true);
        mApplication->editActivityReport().updateCount("authoring/material/deleted", 1, true);
    }
}

void KydMaterialEditorWidget::onMaterialCleared()
{
    mPendingModel = nullptr;
    mGrid->clearModels();
    mGrid->deleteItemWidgets();
}

void KydMaterialEditorWidget::on_newMaterialButton_clicked()
{
    if (!mApplication)
        return;
    // Must be set before the duplicate is requested, since the manager's signal may arrive during
    // that call and onMaterialInstanciated reads the flag.
    mNewMaterial = true;
    (void)mApplication->actionDuplicateMaterial(MaterialId::defaultMaterial);
    mApplication->editActivityReport().updateCount("authoring/material/count", 1, true);
    mApplication->editActivityReport().updateCount("authoring/material/created", 1, true);
}

// The null id and the default material never open the dialog. exec blocks here until the dialog
// closes.
void KydMaterialEditorWidget::onEditMaterial(MaterialId id)
{
    if (id == MaterialId::null || id == MaterialId::defaultMaterial)
        return;
    mDialog->setMaterialId(id);
    (void)mDialog->exec();
}

// Minimum and maximum are set alike, which fixes the row width. With an area 300 pixels wide, rows
// get 300 while there is nothing to scroll, and 288 once the bar's maximum is above 0.
void KydMaterialEditorWidget::updateMaterialWidgetSize()
{
    const QScrollArea* area = mForm->sceneScrollArea;
    int width = area->width();
    if (area->verticalScrollBar()->maximum() > 0)
        width -= 12;
    for (KydMaterialWidget* row : mGrid->itemWidgets()) {
        row->setMinimumWidth(width);
        row->setMaximumWidth(width);
    }
    // Runs from the event loop, after the current resize or range change is done. Passing the grid
    // as context drops the call if the grid is destroyed first, so the raw pointer in the lambda
    // is never used too late.
    QTimer::singleShot(0, mGrid.get(), [grid = mGrid.get()] { grid->updateNow(); });
}

// Starts the probe. The filter sits on the application because the release may land on any widget,
// and ordinary picking is off so that the same click doesn't also select in the view.
void KydMaterialEditorWidget::on_probeButton_clicked()
{
    if (!mApplication)
        return;
    QApplication::setOverrideCursor(Qt::CrossCursor);
    mApplication->editSelection().setPickingEnabled(false);
    mProbing = true;
    qApp->installEventFilter(this);
}

void KydMaterialEditorWidget::endProbe()
{
    // Qt keeps override cursors on a stack, so each probe start needs exactly one restore. That is
    // why endProbe is called only while mProbing is set.
    QApplication::restoreOverrideCursor();
    qApp->removeEventFilter(this);
    mProbing = false;
    if (mApplication)
        mApplication->editSelection().setPickingEnabled(true);
}

// Returns true, consuming the release, only when a pick was requested. Any other button, or a
// release outside the view, just cancels the probe and lets the event go on to its widget.
bool KydMaterialEditorWidget::handleProbeRelease(QMouseEvent* event)
{
    // Done before any check, so every early return below leaves cursor and picking restored.
    endProbe();
    if (event->button() != Qt::LeftButton || !mApplication)
        return false;
    kydGUIInterface* gui = mApplication->getGUI();
    QWidget* view = gui ? gui->get3DView() : nullptr;
    oxDMRenderer* renderer = mApplication->getDMRenderer();
    if (!view || !renderer)
        return false;
    // The event's local position belongs to whichever widget was hit, so the global one is mapped.
    // With the view's corner at (100, 50), a release at (340, 210) becomes (240, 160).
    const QPoint point = view->mapFromGlobal(event->globalPos());
    if (!view->rect().contains(point))
        return false;
    auto* userData = new KydPickingBasicUserData;
    userData->x = point.x();
    userData->y = point.y();
    userData->exactInstance = true;
    Wm4::Vector2<float> pick;
    Wm4::Vector2<float> extent;
    mApplication->computePickCoords(point.x(), point.y(), pick, extent);
    // The answer comes on a later frame; the renderer then deletes the listener and the user data,
    // so neither is deleted here.
    renderer->requestPicking(pick, extent, new KydSelectMaterialPickListener(this), userData);
    return true;
}

bool KydMaterialEditorWidget::eventFilter(QObject* watched, QEvent* event)
{
    // A release reaches the filter once for every widget it propagates
    // through: the first one ends the probe.
    if (mProbing && event->type() == QEvent::MouseButtonRelease)
        return handleProbeRelease(static_cast<QMouseEvent*>(event));
    // False lets the scroll area still handle its own resize.
    if (watched == mForm->sceneScrollArea && event->type() == QEvent::Resize) {
        updateMaterialWidgetSize();
        return false;
    }
    if (watched == mGrid.get()) {
        if (event->type() == QEvent::DragEnter) {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            if (drag->mimeData()->hasFormat(QString::fromLatin1(kLibraryIdFormat))) {
                // Qt delivers the later move and drop events only to a widget that accepted the
                // drag on entry.
                drag->acceptProposedAction();
                return true;
            }
            return false;
        }
        if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            return drop->mimeData()->hasFormat(QString::fromLatin1(kLibraryIdFormat));
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kyd
