/*
 * Builds the material editor's panel: a fixed header with a caption and two icon buttons above a
 * scroll area that takes the remaining height. setupUi() creates the widgets from the outside in,
 * giving nearly all of them their parent at once, and connects the editor's slots by object name
 * at the end. The struct only keeps pointers for later access.
 */
#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QVariant>
#include <QtGui/QIcon>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

namespace kyd::detail {

// The widgets of the material editor panel, made in code.
struct MaterialEditorWidgetForm {
    // These are null until setupUi() runs. Qt's parent chain owns the widgets, so the pointers
    // dangle once the editor is destroyed.
    QWidget* headerFrame = nullptr;
    QLabel* label = nullptr;
    QPushButton* probeButton = nullptr;
    QPushButton* newMaterialButton = nullptr;
    QFrame* materialFrame = nullptr;
    QScrollArea* sceneScrollArea = nullptr;
    QWidget* scenePageContents = nullptr;

    // The context string is part of the key for looking up translations; changing it makes
    // existing entries miss and the source text show.
    static QString tr(const char* text) { return QCoreApplication::translate("KydMaterialEditorWidget", text); }

    // The object name matters beyond styling, as connectSlotsByName() matches slots against it.
    // The second picture is used by Qt whenever the button is disabled, with no further code.
    static QPushButton* headerButton(QWidget* parent, const char* name, const QString& normal,
                                     const QString& disabled, const QString& tip)
    {
        auto* button = new QPushButton(parent);
        button->setObjectName(QString::fromLatin1(name));
        button->setFixedSize(32, 32);
        button->setCursor(Qt::PointingHandCursor);
        QIcon icon(normal);
        icon.addFile(disabled, QSize(), QIcon::Disabled);
        button->setIcon(icon);
        button->setIconSize(QSize(24, 24));
        button->setToolTip(tip);
        button->setProperty("class", QStringLiteral("flatButton"));
        return button;
    }

    // Call once, on a widget without a layout: Qt refuses to install a second one.
    void setupUi(QWidget* editor)
    {
        editor->setObjectName(QStringLiteral("KydMaterialEditorWidget"));
        editor->resize(450, 425);
        auto* column = new QVBoxLayout(editor);
        column->setObjectName(QStringLiteral("verticalLayout_3"));
        column->setSpacing(0);
        column->setContentsMargins(0, 0, 0, 0);

        headerFrame = new QWidget(editor);
        headerFrame->setObjectName(QStringLiteral("headerFrame"));
        headerFrame->setFixedHeight(42);
        // The id selector keeps the border off the header's children.
        headerFrame->setStyleSheet(QStringLiteral("#headerFrame{border-bottom:1px solid rgb(201,201,201);}"));
        auto* header = new QHBoxLayout(headerFrame);
        header->setObjectName(QStringLiteral("horizontalLayout"));
        header->setSpacing(9);
        header->setContentsMargins(9, 0, 9, 0);
        label = new QLabel(tr("Materials"), headerFrame);
        label->setObjectName(QStringLiteral("label"));
        label->setProperty("class", QStringLiteral("textPrimary"));
        header->addWidget(label);
        // Takes the spare width, so the buttons stay at the right edge.
        header->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        probeButton = headerButton(headerFrame, "probeButton", QStringLiteral(":/icons/icons/probe_enabled.png"),
                                   QStringLiteral(":/icons/icons/probe_disabled.png"), tr("Select material in the 3D"));
        header->addWidget(probeButton);
        newMaterialButton =
            headerButton(headerFrame, "newMaterialButton", QStringLiteral(":/icons/icons/new_enabled.png"),
                         QStringLiteral(":/icons/icons/new_disabled.png"), tr("Create new material"));
        header->addWidget(newMaterialButton);
        column->addWidget(headerFrame);

        materialFrame = new QFrame(editor);
        materialFrame->setObjectName(QStringLiteral("materialFrame"));
        auto* area = new QHBoxLayout(materialFrame);
        area->setObjectName(QStringLiteral("horizontalLayout_3"));
        area->setSpacing(0);
        area->setContentsMargins(0, 0, 0, 0);
        sceneScrollArea = new QScrollArea(materialFrame);
        sceneScrollArea->setObjectName(QStringLiteral("sceneScrollArea"));
        sceneScrollArea->setFrameShape(QFrame::NoFrame);
        sceneScrollArea->setFrameShadow(QFrame::Plain);
        sceneScrollArea->setLineWidth(0);
        sceneScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The contents follow the viewport's width, which suits the horizontal scroll bar being
        // off; contents with a larger minimum width would be cut.
        sceneScrollArea->setWidgetResizable(true);
        // Made without a parent because setWidget() below takes ownership.
        scenePageContents = new QWidget;
        scenePageContents->setObjectName(QStringLiteral("scenePageContents"));
        sceneScrollArea->setWidget(scenePageContents);
        area->addWidget(sceneScrollArea);
        column->addWidget(materialFrame);
        // Has to come last: it finds only children that already exist and are named.
        QMetaObject::connectSlotsByName(editor);
    }
};

} // namespace kyd::detail
