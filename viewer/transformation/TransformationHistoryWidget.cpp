/*
 * Lists the transformation records of the active illustrate view as a column of mutually exclusive
 * buttons under a permanent "ORIGINAL" button. A click does not change the view directly but
 * pushes a command with the record's index, or -1 for the original state. Signals from the view's
 * data come back the other way: they rebuild the list, append to it or move the check mark. The
 * position of a button in the entry list has to equal the index of its record, since both
 * directions rely on it.
 */
#include "viewer/transformation/TransformationHistoryWidget.h"

#include "ui_TransformationHistoryWidget.h"

#include "viewer/commands/ViewContentCommands.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/illustrate/IllustrateData.h"

#include "glview/widgets/oxMovableObject.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QIcon>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>

namespace kyd {

// The base class receives no parent, so the widget passed in does not own this panel through Qt
// and the panel's creator has to see to its deletion.
TransformationHistoryWidget::TransformationHistoryWidget(oxDMIApplication* application, QWidget* parent,
                                                         Qt::WindowFlags flags)
    : GenericContainer(nullptr, flags | Qt::FramelessWindowHint),
      mForm(std::make_unique<Ui::TransformationHistoryWidget>()), mApplication(application)
{
    (void)parent;
    setObjectName(QStringLiteral("TransformationHistoryWidget"));
    mForm->setupUi(getContentWidget());
    // The form's slots are the panel's, not its content widget's.
    QMetaObject::connectSlotsByName(this);
    setWindowTitle(getContentWidget()->windowTitle());

    mMovable = new ox::oxMovableObject(this);
    mMovable->setExpandOnDlbClick(true);
    mMovable->setAnchorObject(mForm->headerFrame, this);

    mInitialButton = makeButton();
    QIcon icon;
    // The On icon shows while the button is checked and the Off icon while it is not, so the image
    // follows the check mark without further code.
    icon.addFile(QStringLiteral(":/icons/icons/reset.png"), QSize(), QIcon::Normal, QIcon::On);
    icon.addFile(QStringLiteral(":/icons/icons/reset_white.png"), QSize(), QIcon::Normal, QIcon::Off);
    mInitialButton->setIcon(icon);
    mInitialButton->setText(tr("ORIGINAL"));
    insertButton(mInitialButton);
    connect(mInitialButton, &QPushButton::clicked, this, &TransformationHistoryWidget::onInitialButtonClicked);
    if (mApplication)
        connect(mApplication, &oxDMIApplication::activeIllustrateChanged, this,
                &TransformationHistoryWidget::onActiveIllustrateChanged);
    resize(245, 500);
}

// Deletes only the record buttons; the "ORIGINAL" button goes with its Qt parent.
TransformationHistoryWidget::~TransformationHistoryWidget()
{
    clearHistoryEntries();
}

// The panel is only a temporary parent until insertButton moves the button into the form. The
// "class" property is there for style sheet selectors to match.
QPushButton* TransformationHistoryWidget::makeButton()
{
    auto* button = new QPushButton(this);
    button->setProperty("class", QStringLiteral("outlinedButton"));
    button->setCursor(Qt::PointingHandCursor);
    button->setCheckable(true);
    button->setAutoExclusive(true);
    return button;
}

void TransformationHistoryWidget::insertButton(QPushButton* button)
{
    // Every button in the one layout shares a parent, so that they exclude
    // one another; the spacer stays last.
    auto* layout = static_cast<QBoxLayout*>(mForm->itemContents->layout());
    button->setParent(mForm->itemContents);
    // Inserts before the last layout item. With "ORIGINAL" and the spacer the count is 2, so the
    // first record goes in at 1, between them.
    layout->insertWidget(layout->count() - 1, button);
}

// Setting the sheet to itself makes Qt polish the children again, so that buttons added or checked
// since the last time get their look.
void TransformationHistoryWidget::refreshStyle()
{
    setStyleSheet(styleSheet());
}

// A kind without a text still gets a button, blank, because leaving it out would shift the index
// of every later record.
void TransformationHistoryWidget::addHistoryEntry(int count, int activeIndex, int kind)
{
    QPushButton* button = makeButton();
    const char* text = nullptr;
    switch (kind) {
    case 0: text = QT_TRANSLATE_NOOP("TransformationHistoryWidget", "Translate %1 obj."); break;
    case 1: text = QT_TRANSLATE_NOOP("TransformationHistoryWidget", "Rotate %1 obj."); break;
    case 2: text = QT_TRANSLATE_NOOP("TransformationHistoryWidget", "Scale %1 obj."); break;
    case 4: text = QT_TRANSLATE_NOOP("TransformationHistoryWidget", "Align %1 obj."); break;
    default: break;
    }
    // The macro above only marks the text for extraction; the lookup happens here at run time, and
    // its context string has to match the one in the macro.
    if (text)
        button->setText(QCoreApplication::translate("TransformationHistoryWidget", text).arg(count));
    insertButton(button);
    // Tested before the button joins the list, when the list's size is still the new button's own
    // index: with three entries present, the fourth is checked if the active index is 3. Checking
    // by code does not emit clicked, so it pushes no command.
    if (activeIndex == int(mEntries.size()))
        button->setChecked(true);
    mEntries.push_back(button);
    connect(button, &QPushButton::clicked, this, &TransformationHistoryWidget::onHistoryItemClicked);
}

void TransformationHistoryWidget::clearHistoryEntries()
{
    for (QPushButton* button : mEntries)
        delete button;
    mEntries.clear();
}

// Either view may be missing, for example when the previous one was deleted, and is then skipped.
// Dropping the old connections keeps a view in the background from changing this list.
void TransformationHistoryWidget::onActiveIllustrateChanged(IllustrateId current, IllustrateId previous)
{
    if (IllustrateData* old = mApplication->editIllustrateData(previous)) {
        disconnect(old, &IllustrateData::transformationChanged, this,
                   &TransformationHistoryWidget::onTransformationChanged);
        disconnect(old, &IllustrateData::transformationAdded, this,
                   &TransformationHistoryWidget::onTransformationAdded);
        disconnect(old, &IllustrateData::activeTransformIndexChanged, this,
                   &TransformationHistoryWidget::onActiveTransformIndexChanged);
    }
    if (IllustrateData* view = mApplication->editIllustrateData(current)) {
        // Unique connections matter when the same view is announced twice: a doubled
        // transformationAdded would list one record two times and put the indices out of step.
        connect(view, &IllustrateData::transformationChanged, this,
                &TransformationHistoryWidget::onTransformationChanged, Qt::UniqueConnection);
        connect(view, &IllustrateData::transformationAdded, this, &TransformationHistoryWidget::onTransformationAdded,
                Qt::UniqueConnection);
        connect(view, &IllustrateData::activeTransformIndexChanged, this,
                &TransformationHistoryWidget::onActiveTransformIndexChanged, Qt::UniqueConnection);
    }
    // A view without records, or none, lists only "ORIGINAL".
    onTransformationChanged();
}

// Rebuilds from the active view, not from the signal's sender. An active index of -1 matches no
// entry, as these count from 0, so "ORIGINAL" is checked instead.
void TransformationHistoryWidget::onTransformationChanged()
{
    clearHistoryEntries();
    if (const IllustrateData* view = mApplication->getIllustrateData(mApplication->getActiveIllustrateId())) {
        const int active = view->getActiveTransformIndex();
        for (const IllustrateData::Transformation& record : view->getTransformations())
            addHistoryEntry(int(record.instances.size()), active, record.mode);
        mInitialButton->setChecked(active < 0);
    }
    refreshStyle();
}

// Appends just the last record and trusts that the earlier ones are already listed; any other
// change to the records needs the full rebuild in onTransformationChanged.
void TransformationHistoryWidget::onTransformationAdded()
{
    const IllustrateData* view = mApplication->getIllustrateData(mApplication->getActiveIllustrateId());
    if (!view || view->getTransformations().empty())
        return;
    const IllustrateData::Transformation& last = view->getTransformations().back();
    addHistoryEntry(int(last.instances.size()), 0, last.mode);
    refreshStyle();
}

// By the time clicked arrives, Qt has checked the pressed button and unchecked the others, so the
// checked entry is the one pressed and its position is the record index.
void TransformationHistoryWidget::onHistoryItemClicked()
{
    const IllustrateId viewId = mApplication->getActiveIllustrateId();
    if (!mApplication->getIllustrateData(viewId))
        return;
    for (size_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i]->isChecked())
            mApplication->pushCommand(new SetTransformationIndexCommand(mApplication, viewId, int(i)));
}

void TransformationHistoryWidget::onActiveTransformIndexChanged()
{
    const IllustrateData* view = mApplication->getIllustrateData(mApplication->getActiveIllustrateId());
    if (!view)
        return;
    const int active = view->getActiveTransformIndex();
    // Auto-exclusive buttons cannot all be unchecked one by one.
    for (QPushButton* button : mEntries)
        button->setAutoExclusive(false);
    mInitialButton->setAutoExclusive(false);
    for (size_t i = 0; i < mEntries.size(); ++i)
        mEntries[i]->setChecked(int(i) == active);
    mInitialButton->setChecked(active < 0);
    for (QPushButton* button : mEntries)
        button->setAutoExclusive(true);
    mInitialButton->setAutoExclusive(true);
    refreshStyle();
}

// Connected by its name through connectSlotsByName in the constructor, so renaming this slot or
// the form's closeButton breaks the link without a compile error. The panel is only hidden and
// goes on following the active view.
void TransformationHistoryWidget::on_closeButton_clicked()
{
    hide();
}

// The index -1 stands for the state before the first record, matching the active < 0 tests above.
void TransformationHistoryWidget::onInitialButtonClicked()
{
    const IllustrateId viewId = mApplication->getActiveIllustrateId();
    if (mApplication->getIllustrateData(viewId))
        mApplication->pushCommand(new SetTransformationIndexCommand(mApplication, viewId, -1));
}

} // namespace kyd
