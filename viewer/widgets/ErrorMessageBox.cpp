/*
 * Gathers messages into one group widget per title and lays the groups out when the box is shown.
 * addMessage only stores the text; showEvent renders it, so a message added while the box is open
 * appears at the next show event. clearMessages empties the groups and takes them out of the
 * layout but keeps them in the map, where a later message with the same title finds them again.
 */
#include "viewer/widgets/ErrorMessageBox.h"

#include "viewer/widgets/KydErrorGroupWidget.h"

#include "ui_ErrorMessageBox.h"

#include "glview/widgets/oxMovableObject.h"

#include "system/oxLog.h"

namespace kyd {

ErrorMessageBox::ErrorMessageBox(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::FramelessWindowHint), mForm(std::make_unique<Ui::ErrorMessageBox>())
{
    mForm->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    mMover = std::make_unique<ox::oxMovableObject>();
    mMover->setAnchorObject(mForm->headerFrame, this);
    connect(mForm->okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(mForm->closeButton, &QPushButton::clicked, this, &QDialog::reject);
}

ErrorMessageBox::~ErrorMessageBox()
{
    // The map owns the groups, though they also have a Qt parent while shown. Destroying them
    // here, before the base class deletes its remaining children, keeps each from being deleted
    // twice.
    clearMessages();
    mGroups.clear();
}

void ErrorMessageBox::addMessage(const QString& title, int level, const QString& text)
{
    auto found = mGroups.find(title);
    if (found == mGroups.end()) {
        auto group = std::make_unique<KydErrorGroupWidget>(this);
        group->setTitle(title, level);
        found = mGroups.emplace(title, std::move(group)).first;
    }
    found->second->appendItem(text);
    // Logged whole, even when the box has no room left for it.
    ox::oxLogObject(ox::oxLogType::DEBUG, "", ox::oxLog::msInstance, nullptr) << text.toUtf8().constData();
}

bool ErrorMessageBox::hasMessages() const
{
    // Emptied groups stay in the map, so a map with entries does not mean there are messages.
    for (const auto& [title, group] : mGroups) {
        if (group->hasItems())
            return true;
    }
    return false;
}

void ErrorMessageBox::clearMessages()
{
    for (const auto& [title, group] : mGroups) {
        group->clearItems();
        mForm->scrollContentsLayout->removeWidget(group.get());
        group->setParent(nullptr);
    }
}

KydErrorGroupWidget* ErrorMessageBox::getGroup(const QString& title) const
{
    const auto found = mGroups.find(title);
    return found == mGroups.end() ? nullptr : found->second.get();
}

std::vector<KydErrorGroupWidget*> ErrorMessageBox::getShownGroups() const
{
    std::vector<KydErrorGroupWidget*> shown;
    for (int i = 0; i < mForm->scrollContentsLayout->count(); ++i) {
        // Layout items that hold no widget, such as spacers, give null here and are skipped.
        if (auto* group = qobject_cast<KydErrorGroupWidget*>(mForm->scrollContentsLayout->itemAt(i)->widget()))
            shown.push_back(group);
    }
    return shown;
}

void ErrorMessageBox::showEvent(QShowEvent* event)
{
    // The map's order gives the order on screen. Adding a widget that is already in the layout
    // moves it to the end, so a second show event without a clear repeats no group and keeps the
    // titles ascending.
    for (const auto& [title, group] : mGroups) {
        if (!group->hasItems())
            continue;
        group->showItems();
        mForm->scrollContentsLayout->addWidget(group.get());
    }
    QDialog::showEvent(event);
}

} // namespace kyd
