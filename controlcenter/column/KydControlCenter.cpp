/*
 * Slides a column of actions open and shut, together with a scroll area of settings pages.
 * Property animations form a chain through their finished handlers: opening the settings first
 * folds the action list away and then widens the pages, and closing runs the same steps backwards.
 * The handlers read the direction of an animation to learn which way it went, so the direction has
 * to be set before a slide starts or a handler is called. Panels and actions are held as bare
 * pointers. Closing the column first asks about pending edits.
 */
#include "controlcenter/column/KydControlCenter.h"

#include "controlcenter/panels/KydSettingsPanel.h"
#include "controlcenter/panels/KydUserPrompts.h"
#include "ui_ControlCenter.h"
#include "ui_KydCCActionItem.h"

#include "kernel/application/kydAction.h"
#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"

#include <QtCore/QPropertyAnimation>
#include <QtCore/QSignalMapper>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QGraphicsView>
#include <QtWidgets/QScrollBar>

#include <algorithm>

namespace kyd {

namespace {

// In milliseconds, as QElapsedTimer counts. eventFilter passes over a press that comes within this
// time of the last handled press or resize.
constexpr int kClickInterval = 500;

QPropertyAnimation* makeAnimation(QObject* target, const char* property, int duration, int start, int end)
{
    auto* animation = new QPropertyAnimation(target, property, target);
    animation->setDuration(duration);
    animation->setStartValue(start);
    animation->setEndValue(end);
    return animation;
}

bool containsGlobal(const QWidget* widget, const QPoint& global)
{
    return widget && QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()).contains(global);
}

} // namespace

KydControlCenter::KydControlCenter(oxDMIApplication* application, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mApplication(application), mForm(std::make_unique<Ui::ControlCenter>()),
      mMapper(new QSignalMapper(this)), mHeaderButtons(new QButtonGroup(this))
{
    mForm->setupUi(this);
    setObjectName(QStringLiteral("KydControlCenter"));
    // Out of the column's layout, the pages do not take part in its width, and whoever uses
    // settingsWidget() can place them elsewhere.
    mForm->horizontalLayout_30->removeWidget(mForm->settingsScrollArea);
    mForm->controlCenterButton->setChecked(false);
    mForm->settingsScrollArea->hide();

    connect(mMapper, &QSignalMapper::mappedString, this, &KydControlCenter::onPanelClicked);
    mWidthAnimation = makeAnimation(this, "controlCenterWidth", 350, 0, 250);
    mSettingsAnimation = makeAnimation(this, "settingsWidth", 350, 0, 450);
    // Both ends begin at 0; resizeEvent and eventFilter later set the start value to the height of
    // the action list. Forward therefore folds it from, say, 300 to 0, and backward unfolds it
    // from 0 to 300.
    mActionAnimation = makeAnimation(this, "actionHeight", 250, 0, 0);
    mScrollAnimation = new QPropertyAnimation(mForm->settingsScrollArea->verticalScrollBar(), "value", this);
    mScrollAnimation->setDuration(350);
    mScrollAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(mWidthAnimation, &QAbstractAnimation::finished, this, &KydControlCenter::onControlCenterWidthFinished);
    connect(mSettingsAnimation, &QAbstractAnimation::finished, this, &KydControlCenter::onSettingsWidthFinished);
    connect(mActionAnimation, &QAbstractAnimation::finished, this, &KydControlCenter::onActionHeightFinished);
    connect(mForm->settingsScrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &KydControlCenter::onScrollBarValueChanged);
    mHeaderButtons->setExclusive(true);

    // A new column is closed from the start, without the closing slide: the
    // slide would show the column over its parent's corner while the window
    // opens, whatever the parent does to hide it meanwhile.
    mWidthAnimation->setDirection(QAbstractAnimation::Backward);
    setControlCenterWidth(0);
    mMenuOpen = false;

    mSettingsAction = std::make_unique<kydAction>(QStringLiteral("Settings"), tr("Settings"));
    mSettingsAction->setStatusTip(tr("Change the settings of the application"));
    registerCCAction(mSettingsAction.get(), QString(), false);
    connect(mSettingsAction.get(), &QAction::triggered, this, &KydControlCenter::openSettings);
    // registerCCAction makes a triggered action close the column; this one has to keep it open for
    // the pages to appear.
    disconnect(mSettingsAction.get(), &QAction::triggered, this, &KydControlCenter::closeMenu);

    mTrackActionHeight = true;
    mClickTimer.start();
}

KydControlCenter::~KydControlCenter()
{
    qApp->removeEventFilter(this);
    mSeparators.clear();
    // Walks a copy, since unregisterSettingsPanel erases from mPanels. A panel has to lose its
    // parent before the scroll area is deleted, or it could be deleted along with it although the
    // column does not own it.
    for (KydSettingsPanel* panel : std::vector<KydSettingsPanel*>(mPanels))
        unregisterSettingsPanel(panel, false);
    // Deleted by hand because another widget may have become its parent. If none has, Qt drops it
    // from the column's children here and does not delete it twice.
    delete mForm->settingsScrollArea;
    // The row points at the action, which goes with the members before Qt deletes the child
    // widgets, so the row has to go first.
    unregisterCCAction(mSettingsAction.get());
}

QWidget* KydControlCenter::settingsWidget() const
{
    return mForm->settingsScrollArea;
}

bool KydControlCenter::hasMainWindow() const
{
    return mApplication && mApplication->getGUI();
}

void KydControlCenter::setEngineUpdates(bool enabled)
{
    if (mApplication)
        mApplication->setUpdateEngineEnabled(enabled);
}

int KydControlCenter::getControlCenterWidth() const
{
    return minimumWidth();
}

void KydControlCenter::setControlCenterWidth(int width)
{
    setVisible(width > 0);
    setMinimumWidth(width);
    setMaximumWidth(width);
}

int KydControlCenter::getSettingsWidth() const
{
    return mForm->settingsScrollArea->isHidden() ? 0 : mForm->settingsScrollArea->minimumWidth();
}

void KydControlCenter::setSettingsWidth(int width)
{
    QScrollArea* area = mForm->settingsScrollArea;
    area->setVisible(width > 0);
    area->setMinimumWidth(width);
    area->setMaximumWidth(width);
    const QScrollBar* bar = area->verticalScrollBar();
    // The content gives way to the scroll bar: 450 wide with a visible bar of 15 leaves 435. Steps
    // narrower than the bar are held at 0.
    const int content = std::max(0, width - (bar->isVisible() ? bar->width() : 0));
    mForm->settingsContent->setMinimumWidth(content);
    mForm->settingsContent->setMaximumWidth(content);
}

int KydControlCenter::getActionHeight() const
{
    return mForm->actionFrame->minimumHeight();
}

void KydControlCenter::setActionHeight(int height)
{
    mForm->actionFrame->setVisible(height > 0);
    mForm->actionFrame->setMinimumHeight(height);
    mForm->actionFrame->setMaximumHeight(height);
}

// With nothing pending it goes on at once. The question needs a main window; without one, pending
// changes are dropped unasked. Cancel leaves the panels as they are.
bool KydControlCenter::discardModifications(QWidget* parent)
{
    if (!hasModifications())
        return true;
    if (hasMainWindow()) {
        const auto answer = KydUserPrompts::Get().showMessage(
            QString(), tr("You have pending modifications. Discard your changes?"),
            QMessageBox::Discard | QMessageBox::Cancel, parent, QStringLiteral("outlinedButton"));
        if (answer != QMessageBox::Discard)
            return false;
    }
    for (KydSettingsPanel* panel : mPanels)
        panel->initializeWidget();
    onStateChanged();
    return true;
}

// Engine updates are held during the slide and switched on again by onControlCenterWidthFinished.
// A way out of this method therefore has to lead to that handler or switch them on itself, as the
// cancelled close does.
void KydControlCenter::openMenu(bool open)
{
    const bool wasVisible = !isHidden();
    if (open) {
        setEngineUpdates(false);
        if (hasMainWindow()) {
            qApp->removeEventFilter(this);
            qApp->installEventFilter(this);
        }
        mWidthAnimation->setEasingCurve(QEasingCurve::OutQuad);
        mWidthAnimation->setDirection(QAbstractAnimation::Forward);
        mForm->preferenceFrame->hide();
    } else {
        if (!discardModifications(window())) {
            setEngineUpdates(true);
            return;
        }
        setEngineUpdates(false);
        if (hasMainWindow())
            qApp->removeEventFilter(this);
        mWidthAnimation->setEasingCurve(QEasingCurve::InQuad);
        mWidthAnimation->setDirection(QAbstractAnimation::Backward);
        mForm->controlCenterButton->setChecked(false);
    }
    setControlCenterVisible(false);
    if (mOutsideButton)
        mOutsideButton->setChecked(open);
    // A running slide turns round from where it is when its direction changes, so it needs no new
    // start; its finished signal then reports the new direction.
    if (mWidthAnimation->state() == QAbstractAnimation::Running)
        return;
    // Hidden and opening, or shown and closing, needs a slide. If the column is already as asked,
    // the handler is called directly to set the flag and resume engine updates.
    if (wasVisible != open)
        mWidthAnimation->start();
    else
        onControlCenterWidthFinished();
}

void KydControlCenter::onControlCenterWidthFinished()
{
    if (mWidthAnimation->direction() == QAbstractAnimation::Backward) {
        mMenuOpen = false;
        hide();
    } else {
        mMenuOpen = true;
    }
    setEngineUpdates(true);
}

void KydControlCenter::setControlCenterVisible(bool visible)
{
    if (visible) {
        const bool wasVisible = !mForm->preferenceFrame->isHidden();
        // The fold resizes the action frame; with tracking left on, those heights would overwrite
        // the start value of the running animation.
        mTrackActionHeight = false;
        mActionAnimation->setDirection(QAbstractAnimation::Forward);
        mForm->controlCenterButton->setChecked(true);
        mForm->preferenceFrame->show();
        if (wasVisible)
            onActionHeightFinished();
        else
            mActionAnimation->start();
        return;
    }
    if (mForm->preferenceFrame->isHidden())
        return;
    setEngineUpdates(false);
    mSettingsAnimation->setEasingCurve(QEasingCurve::InQuad);
    mSettingsAnimation->setDirection(QAbstractAnimation::Backward);
    if (!mForm->settingsScrollArea->isHidden())
        mSettingsAnimation->start();
}

void KydControlCenter::onActionHeightFinished()
{
    mTrackActionHeight = true;
    // The slide leaves the list at a pinned height, or hidden at 0. Lifting the limits gives it a
    // free height again, and with tracking back on its next resize is recorded.
    mForm->actionFrame->setMinimumHeight(0);
    mForm->actionFrame->setMaximumHeight(QWIDGETSIZE_MAX);
    mForm->actionFrame->show();
    // When closing, openMenu and openSettings have unchecked the button by now, so unfolding the
    // list does not touch the pages.
    if (mForm->controlCenterButton->isChecked())
        openSettingsPanel(mActionAnimation->direction() == QAbstractAnimation::Forward);
}

void KydControlCenter::openSettingsPanel(bool open)
{
    const bool wasVisible = !mForm->settingsScrollArea->isHidden();
    setEngineUpdates(false);
    if (open) {
        // Panels are loaded only when the pages were hidden: doing it with them open would throw
        // away edits in progress.
        if (!wasVisible) {
            for (KydSettingsPanel* panel : mPanels)
                panel->initializeWidget();
            onStateChanged();
        }
        mForm->settingsScrollArea->show();
        mSettingsAnimation->setEasingCurve(QEasingCurve::OutQuad);
        mSettingsAnimation->setDirection(QAbstractAnimation::Forward);
    } else {
        mSettingsAnimation->setEasingCurve(QEasingCurve::InQuad);
        mSettingsAnimation->setDirection(QAbstractAnimation::Backward);
    }
    if (open != wasVisible)
        mSettingsAnimation->start();
}

void KydControlCenter::onSettingsWidthFinished()
{
    setEngineUpdates(true);
    if (mSettingsAnimation->direction() == QAbstractAnimation::Backward) {
        mSettingsOpen = false;
        // Tracking goes off before the frames are hidden, because the resizes this causes would
        // replace the height the list has to unfold to.
        mTrackActionHeight = false;
        mForm->preferenceFrame->hide();
        mForm->settingsScrollArea->hide();
        mActionAnimation->setDirection(QAbstractAnimation::Backward);
        mActionAnimation->start();
    } else {
        mSettingsOpen = true;
    }
}

void KydControlCenter::openSettings()
{
    if (mForm->controlCenterButton->isChecked()) {
        setControlCenterVisible(false);
        mForm->controlCenterButton->setChecked(false);
    } else {
        setControlCenterVisible(true);
        mForm->controlCenterButton->setChecked(true);
    }
}

void KydControlCenter::onPanelClicked(const QString& name)
{
    if (!mSettingsOpen)
        openSettingsPanel(true);
    for (KydSettingsPanel* panel : mPanels)
        if (panel->getPanelName() == name)
            ensureSettingVisible(panel);
}

void KydControlCenter::ensureSettingVisible(QWidget* widget)
{
    // The position counts one parent level: a panel at 120 in a frame at 300 gives 420. With a bar
    // maximum of 400 the scroll ends at 400.
    const int target = widget->y() + (widget->parentWidget() ? widget->parentWidget()->y() : 0);
    QScrollBar* bar = mForm->settingsScrollArea->verticalScrollBar();
    mScrollAnimation->stop();
    mScrollAnimation->setStartValue(bar->value());
    mScrollAnimation->setEndValue(std::min(target, bar->maximum()));
    mScrollAnimation->start();
}

void KydControlCenter::onScrollBarValueChanged(int value)
{
    // During a scroll started by a header click the value passes over other panels; their headers
    // must not take the check from the clicked one.
    if (mScrollAnimation->state() == QAbstractAnimation::Running)
        return;
    // Probes 10 pixels inside the visible top left corner: at value 200, the point (10, 210) of
    // the content. childAt gives the deepest widget there, so the walk goes up to the panel around
    // it.
    for (QWidget* widget = mForm->settingsContent->childAt(10, value + 10); widget;
         widget = widget->parentWidget()) {
        if (auto* panel = qobject_cast<KydSettingsPanel*>(widget)) {
            // The exclusive group unchecks the other headers. setChecked does not emit clicked, so
            // this cannot start a scroll of its own.
            panel->getActionWidget()->setChecked(true);
            return;
        }
    }
}

// Qt can show one press to an application filter several times, first for the window and then for
// the widget. The first one handled restarts the timer, so the others fall within kClickInterval
// and pass by.
bool KydControlCenter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (mClickTimer.elapsed() < kClickInterval)
            return QWidget::eventFilter(watched, event);
        mClickTimer.restart();
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPos();
        kydGUIInterface* gui = mApplication ? mApplication->getGUI() : nullptr;
        const bool inside = gui && (containsGlobal(gui->get3DGraphicsView(), global) ||
                                    containsGlobal(gui->getPanel(), global));
        // Stays true without a handler, and for an object that is not a widget, such as a QWindow,
        // which has no widget parents to walk.
        bool underHandler = true;
        if (mGUIHandler && watched->isWidgetType()) {
            underHandler = false;
            for (QWidget* widget = static_cast<QWidget*>(watched); widget; widget = widget->parentWidget()) {
                if (widget == mGUIHandler) {
                    underHandler = true;
                    break;
                }
                if (widget->isWindow())
                    break;
            }
        }
        if (inside && underHandler && discardModifications(gui)) {
            openSettingsPanel(false);
            openMenu(false);
        }
    } else if (event->type() == QEvent::Resize) {
        mClickTimer.restart();
        if (watched == mForm->actionFrame && mTrackActionHeight)
            mActionAnimation->setStartValue(mForm->actionFrame->height());
    }
    return QWidget::eventFilter(watched, event);
}

void KydControlCenter::resizeEvent(QResizeEvent* event)
{
    if (mTrackActionHeight)
        mActionAnimation->setStartValue(mForm->actionFrame->height());
    QWidget::resizeEvent(event);
}

void KydControlCenter::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
}

// The layouts make header and panel children of their frames. mPanels keeps a bare pointer, so a
// panel has to be unregistered before it is deleted.
void KydControlCenter::registerSettingsPanel(KydSettingsPanel* panel)
{
    mPanels.push_back(panel);
    connect(panel, SIGNAL(stateChanged()), this, SLOT(onStateChanged()));
    mForm->applicationSettings->show();
    QPushButton* header = panel->getActionWidget();
    mForm->applicationSettings->layout()->addWidget(header);
    mHeaderButtons->addButton(header);
    mForm->applicationFrame->show();
    mForm->applicationFrame->layout()->addWidget(panel);
    panel->show();
    panel->initializeWidget();
    connect(header, &QPushButton::clicked, mMapper, qOverload<>(&QSignalMapper::map));
    mMapper->setMapping(header, panel->getPanelName());
    onStateChanged();
}

// Undoes the registration; an unknown panel is ignored. Clearing the parents takes header and
// panel out of the column's widget tree, so the column no longer deletes them.
void KydControlCenter::unregisterSettingsPanel(KydSettingsPanel* panel, bool refresh)
{
    const auto found = std::find(mPanels.begin(), mPanels.end(), panel);
    if (found == mPanels.end())
        return;
    disconnect(panel, SIGNAL(stateChanged()), this, SLOT(onStateChanged()));
    QPushButton* header = panel->getActionWidget();
    mHeaderButtons->removeButton(header);
    disconnect(header, &QPushButton::clicked, mMapper, qOverload<>(&QSignalMapper::map));
    mMapper->removeMappings(header);
    mForm->applicationSettings->layout()->removeWidget(header);
    mForm->applicationFrame->layout()->removeWidget(panel);
    header->setParent(nullptr);
    panel->setParent(nullptr);
    mPanels.erase(found);
    if (refresh)
        onStateChanged();
}

// Counts layout places, not rows: separators take an index too, and items that are no rows fail
// the cast and are skipped. With a separator first, the first row has index 1.
int KydControlCenter::rowIndexOf(const QString& actionName) const
{
    QLayout* layout = mForm->actionFrame->layout();
    for (int index = 0; index < layout->count(); ++index) {
        auto* row = qobject_cast<KydCCActionItem*>(layout->itemAt(index)->widget());
        if (row && row->getKydAction()->getActionStdName() == actionName)
            return index;
    }
    return -1;
}

void KydControlCenter::registerCCAction(kydAction* action, const QString& name, bool after)
{
    auto* row = new KydCCActionItem(action, this);
    connect(action, &QAction::triggered, this, &KydControlCenter::closeMenu);
    mActionItems.push_back(row);
    auto* layout = static_cast<QBoxLayout*>(mForm->actionFrame->layout());
    const int found = name.isEmpty() ? -1 : rowIndexOf(name);
    if (name.isEmpty()) {
        layout->insertWidget(0, row);
    } else if (found < 0) {
        layout->addWidget(row);
    } else {
        layout->insertWidget(after ? found + 1 : found, row);
        return;
    }
    this->layout()->invalidate();
}

// Removes each row of this action, as it may have been registered more than once. The action still
// has to be alive, because it is disconnected here.
void KydControlCenter::unregisterCCAction(kydAction* action)
{
    for (auto it = mActionItems.begin(); it != mActionItems.end();) {
        if ((*it)->getKydAction() != action) {
            ++it;
            continue;
        }
        disconnect(action, &QAction::triggered, this, &KydControlCenter::closeMenu);
        mForm->actionFrame->layout()->removeWidget(*it);
        delete *it;
        it = mActionItems.erase(it);
    }
}

bool KydControlCenter::addCCSeparator(const QString& actionName, const QString& separatorName)
{
    if (mSeparators.contains(separatorName))
        return false;
    auto* separator = new QFrame(this);
    separator->setStyleSheet(QStringLiteral("background:rgba(0,0,0,30);"));
    separator->setFixedSize(std::max(0, width() - 18), 1);
    mSeparators.insert(separatorName, separator);
    auto* layout = static_cast<QBoxLayout*>(mForm->actionFrame->layout());
    const int found = actionName.isEmpty() ? 0 : rowIndexOf(actionName);
    layout->insertWidget(found < 0 ? layout->count() : found, separator);
    return true;
}

bool KydControlCenter::setCCSeparatorVisible(const QString& separatorName, bool visible)
{
    QFrame* separator = mSeparators.value(separatorName);
    if (!separator)
        return false;
    separator->setVisible(visible);
    return true;
}

bool KydControlCenter::hasModifications() const
{
    return std::any_of(mPanels.begin(), mPanels.end(),
                       [](const KydSettingsPanel* panel) { return panel->hasModifications(); });
}

bool KydControlCenter::applyModifications()
{
    bool restart = false;
    // applyModifications stands before restart so that it runs for each panel; the other way
    // round, the first true would skip the rest.
    for (KydSettingsPanel* panel : mPanels)
        restart = panel->applyModifications() || restart;
    return restart;
}

void KydControlCenter::resetControlCenter()
{
    for (KydSettingsPanel* panel : mPanels)
        panel->resetContent();
}

// setupUi connects this slot by its name, made of the object name and the signal, so renaming
// either breaks the connection without a compile error.
void KydControlCenter::on_resetButton_clicked()
{
    resetControlCenter();
}

void KydControlCenter::on_applyButton_clicked()
{
    // The order of the terms matters: changes are applied even without a main window, which only
    // decides about the message.
    if (!mPanels.empty() && applyModifications() && hasMainWindow())
        KydUserPrompts::Get().showMessage(
            tr("Settings Modification"),
            tr("You need to restart your application to turn settings modification effective."), QMessageBox::Ok,
            window(), QStringLiteral("outlinedButton"));
    onStateChanged();
}

// Reset and Apply stay enabled at all times: nothing to update.
void KydControlCenter::onStateChanged() {}

KydCCActionItem::KydCCActionItem(kydAction* action, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mForm(std::make_unique<Ui::KydCCActionItem>()), mAction(action)
{
    mForm->setupUi(this);
    onActionChanged();
    connect(action, &QAction::changed, this, &KydCCActionItem::onActionChanged);
    connect(mForm->actionButton, &QPushButton::clicked, action, &QAction::trigger);
}

KydCCActionItem::~KydCCActionItem() = default;

// Runs once at construction and then on each changed() of the action. The row hides with its
// action, and the shortcut label hides when there is none.
void KydCCActionItem::onActionChanged()
{
    setVisible(mAction->isVisible());
    mForm->actionButton->setText(mAction->getActionGuiName());
    const QKeySequence shortcut = mAction->shortcut();
    mForm->shortcut->setText(shortcut.toString(QKeySequence::PortableText));
    mForm->shortcut->setVisible(!shortcut.isEmpty());
    setStatusTip(mAction->statusTip());
    setToolTip(mAction->toolTip());
    mForm->actionButton->setEnabled(mAction->isEnabled());
}

} // namespace kyd
