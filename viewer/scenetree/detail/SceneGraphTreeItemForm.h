/*
 * Builds the widgets of one row: a background frame holding, from left to right, the expand arrow,
 * the type icon, the name, two optional marks, a stretch and three quick buttons. setupUi creates
 * and names them and gives them starting looks; the pointers are null before it runs. The quick
 * buttons take their icons from a cache shared by the rows, and the expand buttons share one arrow
 * icon, so further rows do not load these files again. Qt's parent links own the widgets, so they
 * go away with the row.
 */
#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtCore/QVariant>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QWidget>

namespace kyd::detail {

// The widgets of one scene-tree row, made in code: rows are made by the
// thousand while a long list scrolls for the first time.
struct SceneGraphTreeItemForm {
    QHBoxLayout* horizontalLayout = nullptr;
    QWidget* treeBackgroundFrame = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QWidget* expandFrame = nullptr;
    QHBoxLayout* horizontalLayout_4 = nullptr;
    QPushButton* expandButton = nullptr;
    QLabel* treeItemType = nullptr;
    QLabel* treeItemLabel = nullptr;
    QLabel* unloadedLabel = nullptr;
    QLabel* transformedLabel = nullptr;
    QWidget* buttonFrame = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QPushButton* visibleStateButton = nullptr;
    QPushButton* ghostButton = nullptr;
    QPushButton* materialButton = nullptr;

    // Icons shared by every row, by resource path. A QIcon made from a file
    // decodes it at once: per row that was most of the cost of a new row and
    // kept one decoded copy per row. GUI thread only; never destroyed, so
    // that no pixmap outlives the application's teardown in a bad order.
    static QIcon sharedIcon(const QString& path)
    {
        // The first call creates the table and later calls reuse it. An icon is returned by value,
        // which is cheap because QIcon shares its data until one copy is changed.
        static auto* const icons = new QHash<QString, QIcon>;
        auto it = icons->find(path);
        // The first request for a path loads the icon and stores it; a second request for the same
        // path ends at the lookup without touching the file.
        if (it == icons->end())
            it = icons->insert(path, QIcon(path));
        return *it;
    }

    // One icon holds the four arrow pictures, and Qt picks among them by the button's enabled and
    // checked state. A row therefore changes its arrow by setChecked or setEnabled alone, with no
    // icon swap.
    static QIcon expandArrows()
    {
        // The lambda runs once, on the first call, so the four files are registered a single time
        // however many rows are made.
        static auto* const arrows = [] {
            auto* icon = new QIcon;
            icon->addFile(QStringLiteral(":/icons/icons/scenegraph_collapsed_enabled.png"), QSize(), QIcon::Normal,
                          QIcon::Off);
            icon->addFile(QStringLiteral(":/icons/icons/scenegraph_expanded_enabled.png"), QSize(), QIcon::Normal,
                          QIcon::On);
            icon->addFile(QStringLiteral(":/icons/icons/scenegraph_collapsed_disabled.png"), QSize(), QIcon::Disabled,
                          QIcon::Off);
            icon->addFile(QStringLiteral(":/icons/icons/scenegraph_expanded_disabled.png"), QSize(), QIcon::Disabled,
                          QIcon::On);
            return icon;
        }();
        return *arrows;
    }

    // Makes one of the square buttons at the right end of a row. The parent owns it; the caller
    // still has to add it to a layout.
    static QPushButton* quickButton(QWidget* parent, const char* name, const QString& icon)
    {
        auto* button = new QPushButton(parent);
        button->setObjectName(QString::fromLatin1(name));
        button->setFixedSize(28, 28);
        button->setCursor(Qt::PointingHandCursor);
        button->setIcon(sharedIcon(icon));
        // A QIcon does not give back the path it was made from, so the path is kept beside it as a
        // dynamic property. Code that changes the icon has to update both to keep them in step.
        button->setProperty("iconPath", icon);
        // A 24-pixel icon in a 28-pixel button leaves 2 pixels free on each side.
        button->setIconSize(QSize(24, 24));
        button->setProperty("class", QStringLiteral("flatButton"));
        // A click on the button leaves the keyboard focus where it was.
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    }

    // Called once on a new row widget, before anything reads the pointers. Parents are made before
    // their children, and the children are added to the layouts in the order they appear on
    // screen.
    void setupUi(QWidget* row)
    {
        row->setObjectName(QStringLiteral("SceneGraphTreeItemWidget"));
        row->resize(752, 28);
        // The same 28 pixels as the quick buttons, so they fill the row's height exactly.
        row->setFixedHeight(28);
        // A dynamic property under its own name, not Qt's visibility: setting it neither hides nor
        // shows the row.
        row->setProperty("isHidden", true);
        row->setWindowTitle(QStringLiteral("SceneGraphTreeItemWidget"));
        horizontalLayout = new QHBoxLayout(row);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(0);
        horizontalLayout->setContentsMargins(0, 0, 0, 0);

        // This frame holds the other widgets and fills the row, because the outer layout has no
        // margins. A style set on it thus colours the whole row.
        treeBackgroundFrame = new QWidget(row);
        treeBackgroundFrame->setObjectName(QStringLiteral("treeBackgroundFrame"));
        treeBackgroundFrame->setProperty("class", QStringLiteral("treeItem"));
        // Style-sheet backgrounds of a plain widget need this.
        treeBackgroundFrame->setAttribute(Qt::WA_StyledBackground, true);
        horizontalLayout_3 = new QHBoxLayout(treeBackgroundFrame);
        horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
        horizontalLayout_3->setSpacing(3);
        horizontalLayout_3->setContentsMargins(0, 0, 0, 0);

        expandFrame = new QWidget(treeBackgroundFrame);
        expandFrame->setObjectName(QStringLiteral("expandFrame"));
        // The frame keeps its 20 by 20 pixels even when the button inside it is hidden, so the
        // icon and name of a row without an arrow still line up with the others.
        expandFrame->setFixedSize(20, 20);
        horizontalLayout_4 = new QHBoxLayout(expandFrame);
        horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
        horizontalLayout_4->setSpacing(0);
        horizontalLayout_4->setContentsMargins(0, 0, 0, 0);
        expandButton = new QPushButton(expandFrame);
        expandButton->setObjectName(QStringLiteral("expandButton"));
        // The checked state selects the arrow picture: unchecked shows collapsed, checked shows
        // expanded.
        expandButton->setCheckable(true);
        expandButton->setChecked(false);
        expandButton->setCursor(Qt::PointingHandCursor);
        expandButton->setIconSize(QSize(20, 20));
        expandButton->setFixedSize(20, 20);
        expandButton->setFocusPolicy(Qt::NoFocus);
        expandButton->setProperty("class", QStringLiteral("flatIcon"));
        expandButton->setIcon(expandArrows());
        horizontalLayout_4->addWidget(expandButton);
        horizontalLayout_3->addWidget(expandFrame);

        treeItemType = new QLabel(treeBackgroundFrame);
        treeItemType->setObjectName(QStringLiteral("treeItemType"));
        treeItemType->setMinimumSize(20, 20);
        treeItemType->setMaximumSize(29, 20);
        // The padding comes out of the label's width: at the maximum of 29 pixels, 29 - 9 leaves
        // 20, a square for the icon at the label's height of 20.
        treeItemType->setStyleSheet(QStringLiteral("padding-left:9px;"));
        treeItemType->setPixmap(QPixmap(QStringLiteral(":/icons/icons/scenegraph_node.png")));
        treeItemType->setScaledContents(true);
        treeItemType->setMargin(0);
        horizontalLayout_3->addWidget(treeItemType);

        treeItemLabel = new QLabel(treeBackgroundFrame);
        treeItemLabel->setObjectName(QStringLiteral("treeItemLabel"));
        // Names come from files: markup in them is shown, never interpreted.
        treeItemLabel->setTextFormat(Qt::PlainText);
        treeItemLabel->setProperty("placeholderText", QStringLiteral("Node name"));
        horizontalLayout_3->addWidget(treeItemLabel);

        unloadedLabel = new QLabel(treeBackgroundFrame);
        unloadedLabel->setObjectName(QStringLiteral("unloadedLabel"));
        // The struct is no QObject and has no tr(), so the translation context is spelled out; it
        // must match the one in the translation files.
        unloadedLabel->setText(QCoreApplication::translate("SceneGraphTreeItemWidget", "- unloaded"));
        // A string list lets one label carry two style classes.
        unloadedLabel->setProperty("class", QStringList{QStringLiteral("textItalic"), QStringLiteral("textSecondary")});
        horizontalLayout_3->addWidget(unloadedLabel);

        transformedLabel = new QLabel(treeBackgroundFrame);
        transformedLabel->setObjectName(QStringLiteral("transformedLabel"));
        transformedLabel->setFixedSize(10, 10);
        transformedLabel->setPixmap(QPixmap(QStringLiteral(":/icons/icons/transformation_off_enabled.png")));
        // Scales the picture to the fixed 10 by 10 label, whatever size the file has.
        transformedLabel->setScaledContents(true);
        transformedLabel->setToolTip(QCoreApplication::translate("SceneGraphTreeItemWidget", "Instance moved"));
        horizontalLayout_3->addWidget(transformedLabel);

        // Takes up the width the labels leave, which pushes the buttons to the right edge. The
        // layout owns the spacer.
        horizontalLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

        buttonFrame = new QWidget(treeBackgroundFrame);
        buttonFrame->setObjectName(QStringLiteral("buttonFrame"));
        horizontalLayout_2 = new QHBoxLayout(buttonFrame);
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->setSpacing(0);
        horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
        visibleStateButton =
            quickButton(buttonFrame, "visibleStateButton", QStringLiteral(":/icons/icons/visibility_show.png"));
        ghostButton = quickButton(buttonFrame, "ghostButton", QStringLiteral(":/icons/icons/visibility_ghost_on.png"));
        materialButton =
            quickButton(buttonFrame, "materialButton", QStringLiteral(":/icons/icons/visibility_unknown.png"));
        horizontalLayout_2->addWidget(visibleStateButton);
        horizontalLayout_2->addWidget(ghostButton);
        horizontalLayout_2->addWidget(materialButton);
        horizontalLayout_3->addWidget(buttonFrame);

        horizontalLayout->addWidget(treeBackgroundFrame);
        // Must stay last: it looks for children by object name and connects their signals to slots
        // of the row called on_name_signal. A child created or named after this call would not be
        // found, and renaming one unhooks such a slot.
        QMetaObject::connectSlotsByName(row);
    }
};

} // namespace kyd::detail
