/*
 * Builds a material row as nested layers: the checkable body button fills the row and holds the
 * icon and name label, and the label in turn holds the hover buttons at its right end. Since those
 * buttons lie over the label, they take no width from it in the layout, and the row has to shorten
 * the name itself. setupUi() works from the outer widget inwards and finishes by connecting the
 * row's slots to the named children.
 */
#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QVariant>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QWidget>

namespace kyd::detail {

// The widgets of one material row, made in code like the scene tree's rows.
struct MaterialWidgetForm {
    // Plain pointers into the row's widget tree, null before setupUi(); the tree owns the objects.
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QPushButton* viewItemButton = nullptr;
    QWidget* widget = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QFrame* frame_2 = nullptr;
    QLabel* materialIcon = nullptr;
    QLabel* instanceLabel = nullptr;
    QWidget* widget_2 = nullptr;
    QWidget* buttonFrame = nullptr;
    QPushButton* selectButton = nullptr;
    QPushButton* editButton = nullptr;
    QPushButton* applyButton = nullptr;
    QPushButton* deleteButton = nullptr;

    // The context differs from the row's class name; translations are filed under this string, so
    // it must stay in step with them.
    static QString tr(const char* text) { return QCoreApplication::translate("MaterialWidget", text); }

    static QPushButton* rowButton(QWidget* parent, const char* name, const QString& normal, const QString& disabled,
                                  const QString& tip)
    {
        auto* button = new QPushButton(parent);
        button->setObjectName(QString::fromLatin1(name));
        button->setFixedSize(28, 28);
        QIcon icon(normal);
        // With no disabled picture Qt derives a greyed one from the normal icon. selectButton
        // relies on this.
        if (!disabled.isEmpty())
            icon.addFile(disabled, QSize(), QIcon::Disabled);
        button->setIcon(icon);
        button->setIconSize(QSize(22, 22));
        button->setToolTip(tip);
        button->setProperty("class", QStringLiteral("flatButton"));
        return button;
    }

    void setupUi(QWidget* row)
    {
        row->setObjectName(QStringLiteral("MaterialWidget"));
        // Minimum and maximum height are both 45, so a row keeps its height and only its width
        // varies, from 200 up.
        row->setMinimumSize(200, 45);
        row->setMaximumHeight(45);
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        horizontalLayout_3 = new QHBoxLayout(row);
        horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
        horizontalLayout_3->setSpacing(0);
        horizontalLayout_3->setContentsMargins(0, 0, 0, 0);

        viewItemButton = new QPushButton(row);
        // The name ties the button to on_viewItemButton_clicked(); a rename here without one there
        // breaks the connection at run time, not at build time.
        viewItemButton->setObjectName(QStringLiteral("viewItemButton"));
        viewItemButton->setCheckable(true);
        viewItemButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        viewItemButton->setProperty("class", QStringLiteral("flatButton"));
        // The body's content is laid out inside the button itself. Labels and plain widgets ignore
        // mouse presses, which then pass up to the button, so a click on the icon or name counts
        // as a click on the body.
        auto* bodyLayout = new QHBoxLayout(viewItemButton);
        bodyLayout->setSpacing(0);
        bodyLayout->setContentsMargins(0, 0, 0, 0);

        widget = new QWidget(viewItemButton);
        widget->setObjectName(QStringLiteral("widget"));
        horizontalLayout_2 = new QHBoxLayout(widget);
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->setSpacing(12);
        horizontalLayout_2->setContentsMargins(9, 0, 6, 0);

        frame_2 = new QFrame(widget);
        frame_2->setObjectName(QStringLiteral("frame_2"));
        frame_2->setFixedSize(24, 24);
        frame_2->setFrameShape(QFrame::NoFrame);
        // Limited by id, as the icon label inside would otherwise inherit the border image.
        frame_2->setStyleSheet(QStringLiteral("#frame_2{border-image: url(:/Material/Material/glow.png);}"));
        materialIcon = new QLabel(frame_2);
        materialIcon->setObjectName(QStringLiteral("materialIcon"));
        // frame_2 has no layout, so the icon is placed by hand to cover it exactly.
        materialIcon->setGeometry(0, 0, 24, 24);
        materialIcon->setFixedSize(24, 24);
        // Thumbnails of any size are stretched to the 24 by 24 label, whatever their proportions.
        materialIcon->setScaledContents(true);
        materialIcon->setPixmap(QPixmap(QStringLiteral(":/Material/Material/defaultMaterial.png")));
        horizontalLayout_2->addWidget(frame_2);

        instanceLabel = new QLabel(widget);
        instanceLabel->setObjectName(QStringLiteral("instanceLabel"));
        instanceLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // The row elides the name to the width it has; a long name must not
        // ask for more.
        instanceLabel->setMinimumWidth(1);
        // Leaves the full contents width to the text, which is the width the row measures when it
        // elides the name.
        instanceLabel->setIndent(0);
        // A material name is the user's text, never markup.
        instanceLabel->setTextFormat(Qt::PlainText);
        // Stands in until the row first sets its own text.
        instanceLabel->setText(tr(" Material #002"));
        // A layout on the label puts the buttons over its text instead of beside it.
        auto* labelLayout = new QHBoxLayout(instanceLabel);
        labelLayout->setSpacing(0);
        labelLayout->setContentsMargins(0, 0, 0, 0);
        horizontalLayout_2->addWidget(instanceLabel);

        widget_2 = new QWidget(instanceLabel);
        widget_2->setObjectName(QStringLiteral("widget_2"));
        auto* endLayout = new QHBoxLayout(widget_2);
        endLayout->setSpacing(0);
        endLayout->setContentsMargins(0, 0, 0, 0);
        // Pushes the buttons to the right end, clear of the start of the name.
        endLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        buttonFrame = new QWidget(widget_2);
        buttonFrame->setObjectName(QStringLiteral("buttonFrame"));
        auto* buttons = new QHBoxLayout(buttonFrame);
        // Four buttons of 28 and three gaps of 6 make the frame 4 * 28 + 3 * 6 = 130 wide. A fifth
        // button would add 34, and the name's room would follow, as the row asks the frame for its
        // size hint.
        buttons->setSpacing(6);
        buttons->setContentsMargins(0, 0, 0, 0);
        selectButton = rowButton(buttonFrame, "selectButton", QStringLiteral(":/icons/icons/pickSelector_black_enabled.png"),
                                 QString(), tr("Select objects having this material"));
        editButton = rowButton(buttonFrame, "editButton", QStringLiteral(":/icons/icons/edit_enabled.png"),
                               QStringLiteral(":/icons/icons/edit_disabled.png"), tr("Edit material"));
        applyButton = rowButton(buttonFrame, "applyButton", QStringLiteral(":/icons/icons/applyMaterial_enabled.png"),
                                QStringLiteral(":/icons/icons/applyMaterial_disabled.png"),
                                tr("Apply material on the selection"));
        deleteButton = rowButton(buttonFrame, "deleteButton", QStringLiteral(":/icons/icons/delete_enabled.png"),
                                 QStringLiteral(":/icons/icons/delete_disabled.png"), tr("Delete this material"));
        buttons->addWidget(selectButton);
        buttons->addWidget(editButton);
        buttons->addWidget(applyButton);
        buttons->addWidget(deleteButton);
        endLayout->addWidget(buttonFrame);
        labelLayout->addWidget(widget_2);

        bodyLayout->addWidget(widget);
        horizontalLayout_3->addWidget(viewItemButton);
        // Runs after all buttons are named, and while the row's constructor is running it already
        // sees the slots that class declares.
        QMetaObject::connectSlotsByName(row);
    }
};

} // namespace kyd::detail
