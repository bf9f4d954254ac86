/*
 * Lists keyboard shortcuts in a dialog assembled in code. The constructor builds the frame around
 * an empty list; the first show fills it from the table in sections(), each row coming either from
 * a registered action or from fixed text. Once all rows exist, their key labels get one common
 * width. Several object names are relied on beyond the line that sets them: by the button slots,
 * the window mover and the style sheets.
 */
#include "viewer/widgets/ShortcutWidget.h"

#include "kernel/application/kydAction.h"
#include "kernel/application/kydActionManager.h"
#include "kernel/application/oxDMIApplication.h"

#include "glview/widgets/oxMovableObject.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeySequence>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace kyd {

namespace {

// The key column's width when every key is short.
constexpr int kKeyColumnWidth = 120;

// One section of the list: its title, then rows that are either an action's
// name (key and text from the action) or a fixed key with its text.
struct Row {
    // Set for an action row and null for a fixed one; fill() tests only this, so the other two
    // fields are read only when it is null.
    const char* action;
    const char* key;
    const char* description;
};

struct Section {
    const char* title;
    std::vector<Row> rows;
};

// The name is a lookup key for kydActionManager, not a text to show; a name it does not know
// yields no row.
Row action(const char* name)
{
    return {name, nullptr, nullptr};
}

Row fixed(const char* key, const char* description)
{
    return {nullptr, key, description};
}

// Built once, on the first call; table order is screen order. The rows point to string literals,
// which live as long as the program.
const std::vector<Section>& sections()
{
    static const std::vector<Section> table = {
        {QT_TRANSLATE_NOOP("ShortcutWidget", "General"),
         {action("New"), action("Open"), action("Import"), action("Save"), action("Save as"), action("User manual"),
          action("ResetCameraAction"), action("Undo"), action("Redo")}},
        {QT_TRANSLATE_NOOP("ShortcutWidget", "Selection"),
         {fixed("Ctrl", QT_TRANSLATE_NOOP("ShortcutWidget",
                                          "Maintain pressed while selecting objects to add them to the current selection")),
          action("SelectAllAction"), action("InvertSelectionAction"),
          fixed("Tab", QT_TRANSLATE_NOOP("ShortcutWidget", "Show only selected objects if pressed")),
          fixed("Delete", QT_TRANSLATE_NOOP("ShortcutWidget", "Hide selected objects")), action("QuickGhostAction")}},
        {QT_TRANSLATE_NOOP("ShortcutWidget", "Rendering"),
         {fixed("R", QT_TRANSLATE_NOOP("ShortcutWidget", "Switch between wireframe and shaded rendering")),
          fixed("B", QT_TRANSLATE_NOOP("ShortcutWidget", "Toggle backface culling"))}},
        {QT_TRANSLATE_NOOP("ShortcutWidget", "Authoring"),
         {action("ActiveTransformationAction"), action("ToggleTransformationModeAction"),
          action("TransformationHistoryAction"), action("MaterialEditorAction"), action("CreateCutPlaneAction")}},
        {QT_TRANSLATE_NOOP("ShortcutWidget", "Search"),
         {action("SearchActivationAction"), fixed("Up", QT_TRANSLATE_NOOP("ShortcutWidget", "Select search result up")),
          fixed("Down", QT_TRANSLATE_NOOP("ShortcutWidget", "Select search result down")),
          fixed("Ctrl+A", QT_TRANSLATE_NOOP("ShortcutWidget", "Select all results"))}},
    };
    return table;
}

} // namespace

ShortcutWidget::ShortcutWidget(oxDMIApplication* application, Qt::WindowFlags flags)
    : GenericDialogContainer(flags), mApplication(application)
{
    // Has to come first: the title, the slots bound by name and the header frame looked up below
    // all need the widgets it creates.
    build();
    setWindowTitle(getContentWidget()->windowTitle());
    // The container's frame comes on top of the form's 600 x 600: sized now,
    // so that the window is centred with the size it shows with.
    resize(minimumSizeHint().expandedTo(QSize(600, 600)));
    // Binds closeButton and quitButton to their clicked slots by object name; a child created
    // later would not be bound.
    QMetaObject::connectSlotsByName(this);
    mMover = std::make_unique<ox::oxMovableObject>();
    mMover->setAnchorObject(findChild<QFrame*>(QStringLiteral("headerFrame")), this);
    mMover->setExpandOnDlbClick(false);
}

// mRows holds the section titles and the row widgets, and a row frees its own labels. A deleted
// widget leaves its parent, so Qt does not free it a second time.
ShortcutWidget::~ShortcutWidget()
{
    for (QWidget* row : mRows)
        delete row;
}

void ShortcutWidget::build()
{
    QWidget* form = getContentWidget();
    form->setObjectName(QStringLiteral("ShortcutWidget"));
    form->setWindowTitle(tr("Keyboard shortcuts"));
    form->setMinimumWidth(600);
    auto* layout = new QVBoxLayout(form);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* content = new QFrame(form);
    content->setObjectName(QStringLiteral("mainContent"));
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    content->setProperty("class", QStringLiteral("borderedWidget"));
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    layout->addWidget(content);

    auto* header = new QFrame(content);
    header->setObjectName(QStringLiteral("headerFrame"));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setSpacing(9);
    headerLayout->setContentsMargins(13, 13, 13, 13);
    auto* micro = new QLabel(header);
    micro->setObjectName(QStringLiteral("label_5"));
    micro->setPixmap(QPixmap(QStringLiteral(":/logo/logo/microLogo.png")).scaled(24, 24, Qt::KeepAspectRatio,
                                                                                   Qt::SmoothTransformation));
    auto* title = new QLabel(tr("Keyboard shortcuts"), header);
    title->setObjectName(QStringLiteral("popupTitleLabel"));
    title->setStyleSheet(QStringLiteral("font-size:12pt;"));
    title->setMaximumHeight(48);
    auto* close = new QPushButton(header);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setFixedSize(28, 28);
    close->setCursor(Qt::PointingHandCursor);
    close->setIcon(QIcon(QStringLiteral(":/icons/icons/close_dark.png")));
    headerLayout->addWidget(micro);
    headerLayout->addWidget(title, 1);
    headerLayout->addWidget(close);
    contentLayout->addWidget(header);

    auto* scroll = new QScrollArea(content);
    scroll->setObjectName(QStringLiteral("scrollArea"));
    scroll->setMinimumSize(400, 400);
    scroll->setFrameShape(QFrame::NoFrame);
    // The list takes the width of the viewport, so long descriptions wrap instead of asking for a
    // horizontal scroll bar.
    scroll->setWidgetResizable(true);
    auto* rows = new QWidget(scroll);
    rows->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    mRowsLayout = new QVBoxLayout(rows);
    mRowsLayout->setObjectName(QStringLiteral("verticalLayout_3"));
    mRowsLayout->setContentsMargins(20, 0, 20, 0);
    // Stays the last item: addSection() and addShortcut() insert at count() - 1. With the stretch
    // alone count() is 1, so the first title goes to index 0 and the next widget to 1.
    mRowsLayout->addStretch();
    scroll->setWidget(rows);
    contentLayout->addWidget(scroll, 1);

    auto* footer = new QWidget(content);
    footer->setObjectName(QStringLiteral("widget"));
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* quit = new QPushButton(tr("CLOSE"), footer);
    quit->setObjectName(QStringLiteral("quitButton"));
    quit->setCursor(Qt::PointingHandCursor);
    quit->setProperty("class", QStringLiteral("outlinedButton"));
    footerLayout->addWidget(quit);
    contentLayout->addWidget(footer);
}

void ShortcutWidget::showEvent(QShowEvent* event)
{
    // Filling waits for the first show, so the actions' keys are those in force then. The section
    // titles alone make mRows non-empty, so a later show neither adds rows twice nor rereads the
    // keys.
    if (mRows.empty())
        fill();
    GenericDialogContainer::showEvent(event);
}

// Titles are added whether or not their rows come through: without an application "General", made
// only of actions, is a bare title.
void ShortcutWidget::fill()
{
    for (const Section& section : sections()) {
        addSection(tr(section.title));
        for (const Row& row : section.rows) {
            if (row.action)
                addActionShortcut(QString::fromLatin1(row.action));
            else
                addShortcut(QString::fromLatin1(row.key), tr(row.description));
        }
    }
    fitKeyColumn();
}

void ShortcutWidget::addSection(const QString& title)
{
    auto* label = new QLabel(title);
    label->setProperty("class", QStringLiteral("groupBoxTitle"));
    // Before the closing stretch, so that rows stay at the top.
    mRowsLayout->insertWidget(mRowsLayout->count() - 1, label);
    mRows.push_back(label);
}

void ShortcutWidget::addShortcut(const QString& key, const QString& description)
{
    auto* item = new QWidget();
    item->setObjectName(QStringLiteral("ShortcutItem"));
    // Makes a plain QWidget paint its whole style sheet box; the line between rows is such a
    // border.
    item->setAttribute(Qt::WA_StyledBackground);
    item->setStyleSheet(QStringLiteral("#ShortcutItem{ border-top:1px solid rgb(221,221,221);}\n"
                                       "#shortcut{color:rgb(33,47,64);font-size:13px;}\n"
                                       "#description{color:rgb(33,47,64);font-size:13px;}"));
    auto* layout = new QHBoxLayout(item);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(20);
    auto* keyLabel = new QLabel(key, item);
    keyLabel->setObjectName(QStringLiteral("shortcut"));
    keyLabel->setFixedWidth(kKeyColumnWidth);
    keyLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    keyLabel->setProperty("class", QStringLiteral("textMedium"));
    // Keeps a key or text containing "<" from being taken for markup.
    keyLabel->setTextFormat(Qt::PlainText);
    auto* text = new QLabel(description, item);
    text->setObjectName(QStringLiteral("description"));
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(keyLabel);
    layout->addWidget(text, 1);
    mRowsLayout->insertWidget(mRowsLayout->count() - 1, item);
    mRows.push_back(item);
    mKeyLabels.push_back(keyLabel);
}

void ShortcutWidget::fitKeyColumn()
{
    // One column for all rows, as wide as the longest keys ("Ctrl+Y,
    // Ctrl+Shift+Z") in the font the style sheet gives them.
    int widest = kKeyColumnWidth;
    for (QLabel* key : mKeyLabels) {
        // Applies the style sheet's font first; measured before that, the text could turn out
        // wider than its column.
        key->ensurePolished();
        const QMargins margins = key->contentsMargins();
        // The label's own margins count too: a text of 150 pixels with margin 0 and contents
        // margins of 2 and 2 needs 154. That is above the starting 120, so if no key is wider, all
        // key labels get 154.
        widest = std::max(widest, key->fontMetrics().horizontalAdvance(key->text()) + 2 * key->margin() +
                                      margins.left() + margins.right());
    }
    for (QLabel* key : mKeyLabels)
        key->setFixedWidth(widest);
}

// A missing application, manager or action leaves the row out. An action without shortcuts still
// gets a row, with an empty key.
void ShortcutWidget::addActionShortcut(const QString& name)
{
    kydActionManager* actions = mApplication ? mApplication->getActionManager() : nullptr;
    const kydAction* action = actions ? actions->getActionByName(name) : nullptr;
    if (!action)
        return;
    QStringList keys;
    for (const QKeySequence& shortcut : action->shortcuts())
        keys << shortcut.toString();
    // An action without a status tip (Undo) is described by its text.
    QString description = action->statusTip();
    // The ampersand marks the menu mnemonic: "&Undo" becomes "Undo". text() returns a copy, so the
    // action keeps its own.
    if (description.isEmpty())
        description = action->text().remove(QLatin1Char('&'));
    addShortcut(keys.join(QStringLiteral(", ")), description);
}

// Found by connectSlotsByName() through its name, so it must be renamed together with the button.
// The rows stay for the next show.
void ShortcutWidget::on_closeButton_clicked()
{
    reject();
}

void ShortcutWidget::on_quitButton_clicked()
{
    reject();
}

} // namespace kyd
