/*
 * Builds a button that holds a label and a small close button, and turns clicks on either into
 * calls on the application. The label's text is the one place the tag's name is kept: setTagName
 * writes it, and both click slots read it back to find the tag. The slots are wired by object name
 * at the end of the constructor, and without an application they do nothing.
 */
#include "viewer/tags/TagItem.h"

#include "viewer/commands/ViewContentCommands.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/reports/ActivityReport.h"
#include "kernel/selection/oxDMSelection.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QIcon>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace kyd {

TagItem::TagItem(oxDMIApplication* application, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mApplication(application)
{
    setObjectName(QStringLiteral("TagItem"));
    resize(1019, 164);
    setWindowTitle(QStringLiteral("Form"));
    setProperty("class", QStringLiteral("defaultBack"));
    auto* outer = new QHBoxLayout(this);
    outer->setObjectName(QStringLiteral("horizontalLayout_2"));
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    mButton = new QPushButton(this);
    mButton->setObjectName(QStringLiteral("pushButton"));
    mButton->setMinimumHeight(24);
    mButton->setDefault(false);
    mButton->setAutoDefault(false);
    mButton->setProperty("class", QStringLiteral("tagButton"));
    // The 12-pixel radius is half the 24-pixel minimum height, so at that height the ends are half
    // circles. The selectors match the object name set above; rename one and the style is lost.
    mButton->setStyleSheet(QStringLiteral(
        "#pushButton{border:1px solid rgb(221,221,221); border-radius:12px;padding:0px 0px; "
        "background-color:rgb(246,248,249);}\n#pushButton:hover{border-color:rgb(232,232,236);background-color:rgb("
        "237,248,255);}\n\n"));
    // A QPushButton takes its size hint from its own text and icon, not from a layout placed
    // inside it, which is why setTagName has to set the width by hand.
    auto* inner = new QHBoxLayout(mButton);
    inner->setObjectName(QStringLiteral("horizontalLayout"));
    inner->setContentsMargins(12, 0, 12, 0);
    inner->setSpacing(0);
    auto* content = new QWidget(mButton);
    content->setObjectName(QStringLiteral("widget"));
    auto* row = new QHBoxLayout(content);
    row->setObjectName(QStringLiteral("horizontalLayout_3"));
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    mLabel = new QLabel(content);
    mLabel->setObjectName(QStringLiteral("tagLabel"));
    // Tag names are typed or pasted by anyone: shown, never interpreted.
    mLabel->setTextFormat(Qt::PlainText);
    mLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    mRemoveButton = new QPushButton(content);
    mRemoveButton->setObjectName(QStringLiteral("removeButton"));
    mRemoveButton->setFixedSize(16, 16);
    mRemoveButton->setStyleSheet(QStringLiteral("border-radius:8px;"));
    mRemoveButton->setProperty("class", QStringLiteral("flatButton"));
    QIcon close;
    close.addFile(QStringLiteral(":/icons/icons/close_dark_enabled.png"), QSize(), QIcon::Normal);
    close.addFile(QStringLiteral(":/icons/icons/close_dark_disabled.png"), QSize(), QIcon::Disabled);
    mRemoveButton->setIcon(close);
    mRemoveButton->setIconSize(QSize(14, 14));
    row->addWidget(mLabel);
    row->addWidget(mRemoveButton);
    inner->addWidget(content);
    outer->addWidget(mButton);
    // Connects on_pushButton_clicked and on_removeButton_clicked to the children of those object
    // names, so it must run after both buttons exist and are named.
    QMetaObject::connectSlotsByName(this);
}

TagItem::~TagItem() = default;

QString TagItem::getTagName() const
{
    return mLabel->text();
}

void TagItem::setTagName(const QString& name)
{
    mLabel->setText(name);
    // Text, close button and a fixed allowance: a name 50 pixels wide gives 50 + 16 - 1 + 42 =
    // 107. The allowance includes the 12-pixel margins on both sides of the button's layout.
    const int width = QFontMetrics(mLabel->font()).horizontalAdvance(name) + mRemoveButton->width() - 1 + 42;
    setMinimumWidth(width);
    mButton->setMinimumWidth(width);
    mButton->resize(width, height());
}

void TagItem::on_pushButton_clicked()
{
    if (!mApplication)
        return;
    const IllustrateData* view = mApplication->getIllustrateData(mApplication->getActiveIllustrateId());
    if (!view)
        return;
    // Counted before the lookup, so a click on a tag the active view doesn't have counts too,
    // though it leaves the selection alone.
    mApplication->editActivityReport().updateCount("authoring/tag/selected", 1, true);
    const auto tag = view->getTagMap().find(mLabel->text());
    if (tag == view->getTagMap().end())
        return;
    const std::vector<oxDMInstanceId> ids(tag->second.begin(), tag->second.end());
    (void)mApplication->editSelection().setSelectionInstances(ids, Qt::NoModifier, true, false);
}

void TagItem::on_removeButton_clicked()
{
    // The selection is read at the click, not when the pill was made. The pill neither hides nor
    // deletes itself here.
    if (mApplication)
        mApplication->pushCommand(
            new TagUntagCommand(mApplication, mLabel->text(), mApplication->getSelection().getInstances(), false));
}

} // namespace kyd
