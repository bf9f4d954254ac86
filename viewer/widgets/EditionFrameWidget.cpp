/*
 * Ties a combo box and a lock button to the application's gizmo manager in both directions. User
 * changes reach the manager through slots that Qt connects by object name; the manager's
 * frameModeChanged comes back to onFrameModeChanged, which copies mode and lock into the controls
 * with their signals blocked. Without an application or a manager the controls still work but
 * drive nothing. The manager is fetched anew at each use, while the change signal is connected
 * once, in the constructor.
 */
#include "viewer/widgets/EditionFrameWidget.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/tools/GizmoManager.h"

#include "glview/widgets/oxComboBox.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSignalBlocker>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>

namespace kyd {

namespace {

// The item index is the mode number.
const char* const kModes[] = {"Local", "World", "Auto", "View", "Feature"};

} // namespace

EditionFrameWidget::EditionFrameWidget(oxDMIApplication* application, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mApplication(application)
{
    setObjectName(QStringLiteral("EditionFrameWidget"));
    resize(236, 56);
    setWindowTitle(QCoreApplication::translate("EditionFrameWidget", "EditionFrameWidget"));
    setStyleSheet(QStringLiteral(
        "QComboBox::down-arrow { border-image: url(:/icons/icons/big_arrow_down_white_enabled.png); }\n"
        "QComboBox::down-arrow:disabled { border-image: url(:/icons/icons/big_arrow_down_white_disabled.png); }\n"
        "#line { background-color: rgba(255, 255, 255, 77); }"));
    auto* outer = new QHBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("editionFrameFrame"));
    outer->addWidget(frame);
    auto* row = new QHBoxLayout(frame);
    row->setSpacing(6);
    row->setContentsMargins(0, 0, 0, 0);

    mCombo = new ox::oxComboBox(frame);
    // The object names of the combo box and the lock button are half of the connection:
    // connectSlotsByName matches on_<object name>_<signal> against them at run time. Renaming one
    // without its slot still compiles, but the control then does nothing.
    mCombo->setObjectName(QStringLiteral("editionFrameComboBox"));
    mCombo->setFrame(true);
    mCombo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    row->addWidget(mCombo);

    mLock = new QPushButton(frame);
    mLock->setObjectName(QStringLiteral("lockEditionFrameButton"));
    mLock->setCheckable(true);
    mLock->setFixedSize(32, 32);
    mLock->setCursor(Qt::PointingHandCursor);
    mLock->setIconSize(QSize(24, 24));
    QIcon lockIcon(QStringLiteral(":/icons/icons/unlock_enabled.png"));
    lockIcon.addFile(QStringLiteral(":/icons/icons/lock_enabled.png"), QSize(), QIcon::Normal, QIcon::On);
    mLock->setIcon(lockIcon);
    mLock->setToolTip(QCoreApplication::translate("EditionFrameWidget", "Active/Inactive transformation mode"));
    mLock->setProperty("class", QStringLiteral("flatButton"));
    row->addWidget(mLock);

    // Filled before the slots are connected: a Qt combo box selects its first item as soon as it
    // gets one, and that change would otherwise reach the manager as mode 0, "Local".
    for (int mode = 0; mode < 5; ++mode)
        mCombo->addItem(QString::fromLatin1(kModes[mode]), QVariant(mode));
    QMetaObject::connectSlotsByName(this);

    GizmoManager* gizmo = mApplication ? mApplication->getGizmoManager() : nullptr;
    if (gizmo)
        connect(gizmo, &GizmoManager::frameModeChanged, this, &EditionFrameWidget::onFrameModeChanged);
    // The blocker keeps this selection from running the slot, so the mode is handed to the manager
    // explicitly below, and just once.
    const QSignalBlocker blocker(mCombo);
    mCombo->setCurrentIndex(GizmoManager::Auto);
    if (gizmo)
        gizmo->setCurrentFrameMode(GizmoManager::Auto);
}

void EditionFrameWidget::on_editionFrameComboBox_currentIndexChanged(int index)
{
    if (GizmoManager* gizmo = mApplication ? mApplication->getGizmoManager() : nullptr)
        gizmo->setCurrentFrameMode(GizmoManager::tFrameMode(mCombo->itemData(index).toInt()));
}

void EditionFrameWidget::on_lockEditionFrameButton_toggled(bool checked)
{
    if (GizmoManager* gizmo = mApplication ? mApplication->getGizmoManager() : nullptr)
        gizmo->setCurrentFrameLocked(checked, true);
}

void EditionFrameWidget::onFrameModeChanged()
{
    const GizmoManager* gizmo = mApplication ? mApplication->getGizmoManager() : nullptr;
    if (!gizmo)
        return;
    // Without the blockers, showing the manager's state would run the two slots above and write
    // the same state back to it. Anything else connected to these controls hears nothing of such
    // an update either.
    const QSignalBlocker comboBlocker(mCombo);
    const QSignalBlocker lockBlocker(mLock);
    mCombo->setCurrentIndex(int(gizmo->getCurrentFrameMode()));
    mLock->setChecked(gizmo->currentFrameLocked());
}

} // namespace kyd
