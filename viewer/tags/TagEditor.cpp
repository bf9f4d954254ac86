/*
 * Shows the tags carried by the selected instances as a row of pills and lets the user add another
 * by name. Changes of the selection, of the active view and of that view's tags all end in
 * updateTags(), which gathers the names and hands them to setTags() to rebuild the row. A change
 * in the view's set of tags passes through updateCompleter() first, so the suggestions are renewed
 * before the pills. Adding a tag goes out as a command on the application; the pills are not
 * touched there but follow from the signals.
 */
#include "viewer/tags/TagEditor.h"

#include "viewer/commands/ViewContentCommands.h"
#include "viewer/tags/TagItem.h"
#include "viewer/widgets/FlowLayout.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/selection/oxDMSelection.h"

#include <QtCore/QStringListModel>
#include <QtGui/QPixmap>
#include <QtWidgets/QCompleter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <algorithm>

namespace kyd {

TagEditor::TagEditor(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    setObjectName(QStringLiteral("TagEditor"));
    resize(1190, 36);
    setWindowTitle(QStringLiteral("Form"));
    auto* outer = new QHBoxLayout(this);
    outer->setObjectName(QStringLiteral("horizontalLayout"));
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("widget_3"));
    auto* row = new QHBoxLayout(body);
    row->setObjectName(QStringLiteral("horizontalLayout_2"));
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* iconFrame = new QWidget(body);
    iconFrame->setObjectName(QStringLiteral("widget"));
    iconFrame->setFixedWidth(42);
    auto* icon = new QLabel(iconFrame);
    icon->setObjectName(QStringLiteral("label_7"));
    icon->setGeometry(11, 6, 20, 20);
    icon->setMaximumSize(20, 20);
    icon->setScaledContents(true);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(QPixmap(QStringLiteral(":/icons/icons/tag_enabled.png")));
    icon->setToolTip(tr("Tags"));
    mTagItemFrame = new QWidget(body);
    mTagItemFrame->setObjectName(QStringLiteral("tagItemFrame"));
    row->addWidget(iconFrame, 0, Qt::AlignTop);
    row->addWidget(mTagItemFrame, 1);
    outer->addWidget(body);

    // The object names of the button and the edit are part of the wiring: connectSlotsByName()
    // matches them to the on_<name>_<signal> slots, and the style sheet selects #addTagButton. The
    // radius of 12 is half the fixed 24, which makes the button round.
    mAddTagButton = new QPushButton(mTagItemFrame);
    mAddTagButton->setObjectName(QStringLiteral("addTagButton"));
    mAddTagButton->setFixedSize(24, 24);
    mAddTagButton->setCursor(Qt::PointingHandCursor);
    mAddTagButton->setIcon(QIcon(QStringLiteral(":/icons/icons/new_enabled.png")));
    mAddTagButton->setIconSize(QSize(20, 20));
    mAddTagButton->setToolTip(tr("Add new tag on selected instances"));
    mAddTagButton->setStyleSheet(QStringLiteral(
        "\n#addTagButton{border:1px solid rgb(165,165,165);border-radius:12px;background-color:rgb(246,248,249);}\n"
        "#addTagButton:hover{border-color:rgb(135,135,135);background-color:rgb(237,248,255);}\n"
        "#addTagButton:pressed{border-color:rgb(105,105,105);background-color:rgb(237,248,255);}\n"
        "#addTagButton:disabled{background-color:rgba(255,255,255,64);border:1px solid rgb(221,221,221);}"));
    mAddTagEdit = new QLineEdit(mTagItemFrame);
    mAddTagEdit->setObjectName(QStringLiteral("addTagEdit"));

    mFlow = new FlowLayout;
    mFlow->setContentsMargins(0, 0, 0, 0);
    mTagItemFrame->setLayout(mFlow);
    // The edit and the button stay the last two entries of the layout; setTags() counts on this
    // when it places pills.
    mFlow->addWidget(mAddTagEdit);
    mFlow->addWidget(mAddTagButton);
    mAddTagEdit->hide();

    mCompleterModel = std::make_unique<QStringListModel>();
    mCompleter = std::make_unique<QCompleter>();
    mCompleter->setModel(mCompleterModel.get());
    mAddTagEdit->setCompleter(mCompleter.get());
    // Has to come after the children exist and are named, since it searches them by object name.
    QMetaObject::connectSlotsByName(this);
}

TagEditor::~TagEditor()
{
    // The edit is a child widget and is deleted only by the QWidget base, after this class's
    // members are gone. So it lets go of the completer, and the completer of its model, before
    // either is destroyed.
    mAddTagEdit->setCompleter(nullptr);
    mCompleter->setModel(nullptr);
    mCompleterModel.reset();
    mCompleter.reset();
}

void TagEditor::setApplication(oxDMIApplication* application)
{
    mApplication = application;
    if (!application)
        return;
    connect(&application->getSelection(), &oxDMSelection::changed, this, &TagEditor::onSelectionChanged);
    connect(application, &oxDMIApplication::activeIllustrateChanged, this, &TagEditor::onIllustrateDataChanged);
}

void TagEditor::on_addTagButton_clicked()
{
    mAddTagEdit->show();
    mAddTagEdit->setFocus();
}

void TagEditor::on_addTagEdit_editingFinished()
{
    const QString name = mAddTagEdit->text();
    if (name.isEmpty() || !mApplication)
        return;
    mApplication->pushCommand(
        new TagUntagCommand(mApplication, name, mApplication->getSelection().getInstances(), true));
    // Hiding a field that has the focus can emit editingFinished again. By then the text is empty,
    // so the nested call returns at the first check and no second command is pushed.
    const bool blocked = mAddTagEdit->blockSignals(true);
    mAddTagEdit->clear();
    mAddTagEdit->blockSignals(blocked);
    mAddTagEdit->hide();
}

void TagEditor::onIllustrateDataChanged(const IllustrateId& current, const IllustrateId& previous)
{
    if (!mApplication)
        return;
    // Drops every connection from the view being left, so its later tag changes no longer rebuild
    // the pills.
    if (IllustrateData* old = mApplication->editIllustrateData(previous))
        disconnect(old, nullptr, this, nullptr);
    IllustrateData* view = mApplication->editIllustrateData(current);
    if (!view)
        return;
    // UniqueConnection keeps a view that is activated repeatedly from calling the slots several
    // times per change.
    connect(view, &IllustrateData::tagAdded, this, &TagEditor::updateCompleter, Qt::UniqueConnection);
    connect(view, &IllustrateData::tagRemoved, this, &TagEditor::updateCompleter, Qt::UniqueConnection);
    connect(view, &IllustrateData::tagContentChanged, this, &TagEditor::updateTags, Qt::UniqueConnection);
    updateCompleter();
}

void TagEditor::onSelectionChanged()
{
    if (mApplication && !mApplication->getSelection().isEmpty())
        updateTags();
}

void TagEditor::updateCompleter()
{
    QStringList names;
    const IllustrateData* view =
        mApplication ? mApplication->getIllustrateData(mApplication->getActiveIllustrateId()) : nullptr;
    if (view)
        for (const auto& tag : view->getTagMap())
            names << tag.first;
    mCompleterModel->setStringList(names);
    updateTags();
}

void TagEditor::updateTags()
{
    std::vector<QString> names;
    const IllustrateData* view =
        mApplication ? mApplication->getIllustrateData(mApplication->getActiveIllustrateId()) : nullptr;
    if (view)
        for (const oxDMInstanceId id : mApplication->getSelection().getInstances())
            for (const QString& name : view->getTagsFromInstanceId(id))
                names.push_back(name);
    // Code-unit order, as the view orders its tags.
    std::sort(names.begin(), names.end());
    // unique() drops only neighbouring duplicates, so it depends on the sort. Two instances tagged
    // {b, a} and {b, c} give b, a, b, c, then a, b, b, c, and finally the pills a, b, c.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    setTags(std::move(names));
}

void TagEditor::setTags(std::vector<QString> names)
{
    // A pill's own click can change what is shown (selecting its tag,
    // removing it): it goes once its handler has returned.
    for (TagItem* item : mTagItems) {
        mFlow->removeWidget(item);
        // Deletion waits for the event loop, so the old pill is hidden at once to keep it from
        // showing beside the new ones.
        item->hide();
        item->deleteLater();
    }
    mTagItems.clear();
    for (const QString& name : names) {
        auto* item = new TagItem(mApplication);
        item->setTagName(name);
        // Inserts before the edit and the button, keeping the order of the names: with no pills
        // count() is 2 and the first goes to index 0, then count() is 3 and the next goes to index
        // 1.
        mFlow->addWidgetAt(item, mFlow->count() - 2);
        mTagItems.push_back(item);
    }
}

} // namespace kyd
