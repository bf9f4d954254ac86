/*
 * Shows one material at a time and turns clicks, hovering and drags on it into signals or
 * application calls. setContent() binds a model, reads name and thumbnail from the material
 * manager, then ends in onModelModified(), which the model's modified() signal also runs.
 * Selection flows one way: a click only emits materialSelected(), and the button's checked state
 * is copied back from the model. showName() depends on the button frame's visibility and the
 * label's width, so it runs after each change to either.
 */
#include "viewer/materials/KydMaterialWidget.h"

#include "viewer/materials/KydMaterialWidgetModel.h"
#include "viewer/materials/detail/MaterialWidgetForm.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/renderer/ThumbnailManager.h"
#include "kernel/search/SelectionSolver.h"
#include "kernel/selection/oxDMSelection.h"

#include <QtCore/QMimeData>
#include <QtGui/QCursor>
#include <QtGui/QDrag>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <atomic>
#include <vector>

namespace kyd {

const char* const KydMaterialWidget::kMaterialIdMimeType = "application/kydMaterial.MaterialId";
// Not owned and null until set; each use here tests it first.
oxDMIApplication* KydMaterialWidget::msApplication = nullptr;

namespace {

const QString kDefaultThumbnail = QStringLiteral(":/Material/Material/defaultMaterial.png");
// Between the end of an elided name and the first button.
constexpr int kNameToButtonsGap = 6;

// Looks the manager up at every call, so nothing is cached; callers must accept null.
kydMaterialManager* materialManager()
{
    oxDMIApplication* application = KydMaterialWidget::getDMIApplication();
    return application ? application->getMaterialManager() : nullptr;
}

ThumbnailManager* thumbnails()
{
    oxDMIApplication* application = KydMaterialWidget::getDMIApplication();
    return application ? application->getThumbnailManager() : nullptr;
}

} // namespace

// setupUi() comes first because the lines after it use the widgets it makes; it also connects the
// on_..._clicked slots by object name. The application has to be set before a row is built, or the
// row gets no thumbnailReady connection.
KydMaterialWidget::KydMaterialWidget() : QWidget(nullptr), mForm(std::make_unique<detail::MaterialWidgetForm>())
{
    mForm->setupUi(this);
    mForm->buttonFrame->hide();
    mForm->viewItemButton->installEventFilter(this);
    // The label gets its width from layouts nested in the row, often after
    // the row's own resize: the name is fitted to the label's.
    mForm->instanceLabel->installEventFilter(this);
    if (ThumbnailManager* manager = thumbnails())
        connect(manager, &ThumbnailManager::thumbnailReady, this, &KydMaterialWidget::onMaterialThumbnailReady);
}

// Defined here, where MaterialWidgetForm is a complete type, as unique_ptr needs to delete it. The
// form holds plain pointers; the widgets themselves go with their Qt parents.
KydMaterialWidget::~KydMaterialWidget() = default;

void KydMaterialWidget::setDMIApplication(oxDMIApplication* application)
{
    msApplication = application;
}

oxDMIApplication* KydMaterialWidget::getDMIApplication()
{
    return msApplication;
}

// Id 42 travels as the two bytes "42". The caller owns the result until it hands it on, as
// dragFrom() does to QDrag.
QMimeData* KydMaterialWidget::CreateMimeData(MaterialId id)
{
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kMaterialIdMimeType), QByteArray::number(id.id));
    return data;
}

void KydMaterialWidget::setContent(KydMaterialWidgetModel* model)
{
    mForm->buttonFrame->hide();
    // Without this a reused row would still react to its former model, and binding the same model
    // twice would connect it twice.
    if (mModel)
        disconnect(mModel, &KydMaterialWidgetModel::modified, this, &KydMaterialWidget::onModelModified);
    mModel = model;
    if (!mModel)
        return;
    connect(mModel, &KydMaterialWidgetModel::modified, this, &KydMaterialWidget::onModelModified);
    const kydMaterialManager* materials = materialManager();
    const MaterialId id = mModel->getMaterialId();
    mName = materials ? materials->getViewMaterialName(id) : QString();
    showName();
    // Must be set before showThumbnail(), which looks the picture up by this id.
    mAwaitedThumbnail = materials ? int(materials->getViewMaterialThumbnail(id)) : 0;
    showThumbnail();
    onModelModified();
}

void KydMaterialWidget::clearContent()
{
    mForm->buttonFrame->hide();
    if (mModel)
        disconnect(mModel, &KydMaterialWidgetModel::modified, this, &KydMaterialWidget::onModelModified);
    mModel = nullptr;
    mName.clear();
    showName();
    // Zero is the id of an empty row.
    mAwaitedThumbnail = 0;
    mForm->materialIcon->setPixmap(QPixmap());
}

bool KydMaterialWidget::isSelected() const
{
    return mModel && mModel->isSelected();
}

void KydMaterialWidget::showThumbnail()
{
    const ThumbnailManager* manager = thumbnails();
    QPixmap picture = manager ? manager->getPixmap(uint32_t(mAwaitedThumbnail)) : QPixmap();
    // Covers a missing manager as well as a picture that is not there yet;
    // onMaterialThumbnailReady() draws again once the awaited one arrives.
    if (picture.isNull())
        picture = QPixmap(kDefaultThumbnail);
    mForm->materialIcon->setPixmap(picture);
}

void KydMaterialWidget::onModelModified()
{
    if (!mModel)
        return;
    {
        const QSignalBlocker blocker(mForm->viewItemButton);
        mForm->viewItemButton->setChecked(mModel->isSelected());
    }
    // A row can be bound or changed under a resting pointer, which sends no enter event, so the
    // hover state is worked out from the cursor.
    handleMousePositionEvents(rect().contains(mapFromGlobal(QCursor::pos())));
}

void KydMaterialWidget::handleMousePositionEvents(bool inside)
{
    if (!inside) {
        mForm->buttonFrame->hide();
        showName();
        return;
    }
    mForm->buttonFrame->show();
    // The default material can be edited and applied, but not deleted from here.
    mForm->deleteButton->setEnabled(mModel && mModel->getMaterialId() != MaterialId::defaultMaterial);
    mForm->applyButton->setEnabled(msApplication && !msApplication->getSelection().isEmpty());
    showName();
}

void KydMaterialWidget::showName()
{
    // The buttons shown over the row's end take their room from the name:
    // it ends, elided, before them, and shows whole in its tooltip.
    QLabel* label = mForm->instanceLabel;
    int room = label->contentsRect().width();
    // isHidden() reports the frame's own state even while the row is off screen, and sizeHint() is
    // valid before the layout has placed a frame just shown. A 300 pixel label with a 130 pixel
    // frame leaves 300 - 130 - 6 = 164 for the name; a negative result is raised to 0 below.
    if (!mForm->buttonFrame->isHidden())
        room -= mForm->buttonFrame->sizeHint().width() + kNameToButtonsGap;
    const QString shown = label->fontMetrics().elidedText(mName, Qt::ElideRight, std::max(room, 0));
    label->setText(shown);
    label->setToolTip(shown == mName ? QString() : mName);
}


void KydMaterialWidget::enterEvent(QEvent* event)
{
    if (mModel)
        handleMousePositionEvents(true);
    QWidget::enterEvent(event);
}

void KydMaterialWidget::leaveEvent(QEvent* event)
{
    // Moving onto a child, such as one of the buttons, sends the row no leave event, so the
    // buttons stay usable.
    mForm->buttonFrame->hide();
    showName();
    QWidget::leaveEvent(event);
}

void KydMaterialWidget::on_viewItemButton_clicked(bool)
{
    if (!mModel)
        return;
    // The body follows the model, not the click: the editor answers with
    // modified().
    {
        const QSignalBlocker blocker(mForm->viewItemButton);
        // Qt has already flipped the checkable button when clicked() arrives, so this undoes the
        // flip. On an unselected row the button goes back to unchecked and the row's id is
        // emitted; on a selected one null is emitted, asking for no current material.
        mForm->viewItemButton->setChecked(mModel->isSelected());
    }
    emit materialSelected(mModel->isSelected() ? MaterialId::null : mModel->getMaterialId(), false);
}

void KydMaterialWidget::on_selectButton_clicked()
{
    if (!mModel || !msApplication)
        return;
    // Read before the emit, since directly connected slots run inside it and could rebind the row.
    const MaterialId id = mModel->getMaterialId();
    if (!mModel->isSelected())
        emit materialSelected(id, false);
    std::vector<oxDMInstanceId> users;
    // Stays false, so the search is never cancelled from here and the click waits for its result.
    const std::atomic<bool> cancel{false};
    SelectionSolver::GetInstanceFromMaterialId(id, users, msApplication, &cancel);
    (void)msApplication->editSelection().setSelectionInstances(users, Qt::NoModifier, true, false);
}

void KydMaterialWidget::on_editButton_clicked()
{
    if (!mModel)
        return;
    const MaterialId id = mModel->getMaterialId();
    // The material is made current before its editing is requested.
    if (!mModel->isSelected())
        emit materialSelected(id, false);
    emit editMaterial(id);
}

void KydMaterialWidget::on_applyButton_clicked()
{
    if (mModel && msApplication)
        (void)msApplication->actionApplyMaterialOnSelection(mModel->getMaterialId());
}

void KydMaterialWidget::on_deleteButton_clicked()
{
    if (mModel && msApplication)
        (void)msApplication->actionDeleteMaterial(mModel->getMaterialId());
}

void KydMaterialWidget::onMaterialThumbnailReady(uint id)
{
    // The manager's signal reaches each connected row, so ids other than the awaited one are
    // dropped.
    if (int(id) == mAwaitedThumbnail)
        showThumbnail();
}

void KydMaterialWidget::onMaterialThumbnailIdChanged(MaterialId id, int)
{
    const kydMaterialManager* materials = materialManager();
    if (!mModel || mModel->getMaterialId() != id || !materials)
        return;
    // The id is read again from the manager; the signal's own number is ignored.
    mAwaitedThumbnail = int(materials->getViewMaterialThumbnail(id));
    showThumbnail();
}

void KydMaterialWidget::onMaterialNameChanged(const QString& name, MaterialId id)
{
    if (mModel && mModel->getMaterialId() == id) {
        mName = name;
        showName();
    }
}

void KydMaterialWidget::pressAt(const QMouseEvent& event, const QPoint& position)
{
    if (event.button() == Qt::LeftButton)
        mPressPosition = position;
}

// Positions are in row coordinates. With a start distance of 10, a press at (10, 10) and a move to
// (14, 13) gives 7 and no drag, while (16, 15) gives 11 and starts one.
bool KydMaterialWidget::dragFrom(const QMouseEvent& event, const QPoint& position)
{
    if (!mModel || !(event.buttons() & Qt::LeftButton) ||
        (position - mPressPosition).manhattanLength() < QApplication::startDragDistance())
        return false;
    auto* drag = new QDrag(this);
    drag->setMimeData(CreateMimeData(mModel->getMaterialId()));
    // The thumbnail is drawn large: under the pointer it would hide the part
    // the user aims at.
    const QPixmap icon = mForm->materialIcon->pixmap(Qt::ReturnByValue);
    if (!icon.isNull())
        drag->setPixmap(icon.scaled(mForm->materialIcon->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    (void)drag->exec(Qt::CopyAction);
    // exec() returns once the drag has ended, so true means it is already over.
    return true;
}

void KydMaterialWidget::mousePressEvent(QMouseEvent* event)
{
    pressAt(*event, event->pos());
    QWidget::mousePressEvent(event);
}

void KydMaterialWidget::mouseMoveEvent(QMouseEvent* event)
{
    (void)dragFrom(*event, event->pos());
    QWidget::mouseMoveEvent(event);
}

bool KydMaterialWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The label already has its new size when the filter sees this event, so showName() measures
    // the right width.
    if (watched == mForm->instanceLabel && event->type() == QEvent::Resize)
        showName();
    if (watched == mForm->viewItemButton) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Mapped to the row so that press and move are compared in the same coordinates as in
            // the row's own mouse handlers.
            pressAt(*mouse, mForm->viewItemButton->mapTo(this, mouse->pos()));
        } else if (event->type() == QEvent::MouseMove) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (dragFrom(*mouse, mForm->viewItemButton->mapTo(this, mouse->pos()))) {
                // The release went to the drop target: the body must not
                // stay pressed, nor take the drag for a click.
                mForm->viewItemButton->setDown(false);
                // Keeps the button from handling a move that became a drag.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kyd
