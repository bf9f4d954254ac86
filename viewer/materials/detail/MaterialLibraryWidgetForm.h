/*
 * Builds the material edit dialog as one column inside a styled content widget: header, name
 * field, colour row, type area and the OK and cancel buttons. setupUi() makes each section under
 * its parent and adds it to the column in the order shown on screen. It then sets the keyboard
 * order and connects the dialog's slots by name, both of which need the finished widgets. The
 * members keep the parts that outside code can reach directly; the other widgets live on through
 * their parents alone.
 */
#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QVariant>
#include <QtGui/QPixmap>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

namespace kyd::detail {

// The widgets of the material edit dialog, made in code.
struct MaterialLibraryWidgetForm {
    // Null until setupUi() has run, and never to be deleted through the struct, since the dialog
    // owns the widgets through the parent chain.
    QWidget* contentWidget = nullptr;
    QFrame* headerFrame = nullptr;
    QLabel* title = nullptr;
    QPushButton* closeButton = nullptr;
    QLineEdit* nameLineEdit = nullptr;
    QPushButton* colorButton = nullptr;
    QFrame* materialFrame = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

    // Translations are looked up under this context together with the source text, so changing
    // either loses the translated string.
    static QString tr(const char* text) { return QCoreApplication::translate("KydMaterialLibraryWidget", text); }

    // Only for captions and the logo. Inside, the local variable hides the function's own name.
    static QLabel* label(QWidget* parent, const char* name, const QString& text)
    {
        auto* label = new QLabel(text, parent);
        label->setObjectName(QString::fromLatin1(name));
        return label;
    }

    // Expects a dialog that has no layout yet, and is to be called once for it; a second run would
    // add another set of widgets under the same names.
    void setupUi(QDialog* dialog)
    {
        dialog->setObjectName(QStringLiteral("KydMaterialLibraryWidget"));
        dialog->resize(538, 511);
        dialog->setWindowTitle(tr("3DTrelk Qor - Material Library"));
        auto* dialogLayout = new QHBoxLayout(dialog);
        dialogLayout->setObjectName(QStringLiteral("horizontalLayout"));
        dialogLayout->setSpacing(0);
        // With no margin the content widget reaches the dialog's edges, and its own 13 pixel
        // margins do the spacing. Of the initial 538 pixels, 538 - 26 = 512 are left for the
        // column, and the name frame's margins leave 512 - 26 = 486 for the line edit, if the
        // style adds no border.
        dialogLayout->setContentsMargins(0, 0, 0, 0);
        contentWidget = new QWidget(dialog);
        contentWidget->setObjectName(QStringLiteral("contentWidget"));
        contentWidget->setProperty("class", QStringLiteral("borderedWidget"));
        auto* column = new QVBoxLayout(contentWidget);
        column->setObjectName(QStringLiteral("verticalLayout"));
        column->setSpacing(15);
        column->setContentsMargins(13, 13, 13, 13);

        headerFrame = new QFrame(contentWidget);
        headerFrame->setObjectName(QStringLiteral("headerFrame"));
        headerFrame->setFrameShape(QFrame::NoFrame);
        // The fixed vertical policy keeps the header from growing with the dialog; its minimum of
        // 28 matches the close button.
        headerFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        headerFrame->setMinimumHeight(28);
        auto* header = new QHBoxLayout(headerFrame);
        header->setSpacing(9);
        header->setContentsMargins(0, 0, 0, 0);
        QLabel* logo = label(headerFrame, "label_6", QString());
        logo->setPixmap(QPixmap(QStringLiteral(":/logo/logo/microLogo.png")));
        header->addWidget(logo);
        title = label(headerFrame, "title", tr("Edit material"));
        title->setStyleSheet(QStringLiteral("font-size:12pt;"));
        header->addWidget(title);
        // The 322 is only a preferred width; the spacer expands and keeps the close button at the
        // right.
        header->addItem(new QSpacerItem(322, 17, QSizePolicy::Expanding, QSizePolicy::Minimum));
        closeButton = new QPushButton(headerFrame);
        closeButton->setObjectName(QStringLiteral("closeButton"));
        closeButton->setFixedSize(28, 28);
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter presses the
        // focused one. Turning it off here, and on the colour and cancel buttons, leaves Enter to
        // OK.
        closeButton->setAutoDefault(false);
        header->addWidget(closeButton);
        column->addWidget(headerFrame);

        auto* nameFrame = new QFrame(contentWidget);
        nameFrame->setObjectName(QStringLiteral("nameFrame"));
        nameFrame->setFrameShape(QFrame::NoFrame);
        auto* nameLayout = new QVBoxLayout(nameFrame);
        nameLayout->setSpacing(9);
        nameLayout->setContentsMargins(13, 13, 13, 13);
        QLabel* nameLabel = label(nameFrame, "label_2", tr("Name"));
        nameLabel->setProperty("class", QStringLiteral("textSecondary"));
        nameLayout->addWidget(nameLabel);
        nameLineEdit = new QLineEdit(nameFrame);
        nameLineEdit->setObjectName(QStringLiteral("nameLineEdit"));
        nameLineEdit->setStyleSheet(QStringLiteral("font-size:11pt;"));
        nameLineEdit->setPlaceholderText(tr("Material name"));
        nameLayout->addWidget(nameLineEdit);
        column->addWidget(nameFrame);

        auto* colorPickerFrame = new QFrame(contentWidget);
        colorPickerFrame->setObjectName(QStringLiteral("colorPickerFrame"));
        colorPickerFrame->setFrameShape(QFrame::NoFrame);
        colorPickerFrame->setLineWidth(0);
        auto* pickerLayout = new QVBoxLayout(colorPickerFrame);
        // The style's margins are kept on three sides, while the left one is fixed at 13 to line
        // up with the name section. Style margins of 11 all round become 13, 11, 11, 11.
        const QMargins style = pickerLayout->contentsMargins();
        pickerLayout->setContentsMargins(13, style.top(), style.right(), style.bottom());
        auto* colorRow = new QWidget(colorPickerFrame);
        colorRow->setObjectName(QStringLiteral("widget_2"));
        auto* colorLayout = new QHBoxLayout(colorRow);
        colorLayout->setSpacing(15);
        colorLayout->setContentsMargins(0, 0, 0, 0);
        QLabel* colorLabel = label(colorRow, "label_5", tr("Color"));
        colorLabel->setStyleSheet(QStringLiteral("font-size:11pt;"));
        colorLayout->addWidget(colorLabel);
        colorButton = new QPushButton(colorRow);
        colorButton->setObjectName(QStringLiteral("colorButton"));
        colorButton->setFixedSize(24, 24);
        colorButton->setAutoDefault(false);
        // A dynamic property that style sheets can select on; it shares its text with the object
        // name but is matched separately.
        colorButton->setProperty("class", QStringLiteral("colorButton"));
        colorLayout->addWidget(colorButton);
        colorLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        pickerLayout->addWidget(colorRow);
        column->addWidget(colorPickerFrame);

        auto* typeWidget = new QWidget(contentWidget);
        typeWidget->setObjectName(QStringLiteral("widget"));
        auto* typeLayout = new QVBoxLayout(typeWidget);
        QLabel* typeLabel = label(typeWidget, "label_4", tr("Type"));
        typeLabel->setProperty("class", QStringLiteral("textSecondary"));
        typeLayout->addWidget(typeLabel);
        materialFrame = new QFrame(typeWidget);
        materialFrame->setObjectName(QStringLiteral("materialFrame"));
        materialFrame->setFrameShape(QFrame::NoFrame);
        materialFrame->setLineWidth(0);
        // The frame starts with an empty row layout; code adding the type items can reach it
        // through materialFrame->layout().
        auto* items = new QHBoxLayout(materialFrame);
        items->setContentsMargins(0, 0, 0, 0);
        typeLayout->addWidget(materialFrame);
        column->addWidget(typeWidget);
        // Absorbs extra height, so the sections stay at the top and the buttons at the bottom.
        column->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

        auto* buttonFrame = new QFrame(contentWidget);
        buttonFrame->setObjectName(QStringLiteral("buttonFrame"));
        buttonFrame->setFrameShape(QFrame::NoFrame);
        buttonFrame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto* buttons = new QHBoxLayout(buttonFrame);
        buttons->setSpacing(6);
        buttons->setContentsMargins(9, 9, 9, 9);
        buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        okButton = new QPushButton(tr("OK"), buttonFrame);
        okButton->setObjectName(QStringLiteral("okButton"));
        // A minimum, not a fixed width, so a longer translated caption can still widen the button.
        okButton->setMinimumWidth(115);
        // Enter in the name field presses OK.
        okButton->setDefault(true);
        okButton->setProperty("class", QStringLiteral("raisedButton"));
        buttons->addWidget(okButton);
        cancelButton = new QPushButton(tr("CANCEL"), buttonFrame);
        cancelButton->setObjectName(QStringLiteral("cancelButton"));
        cancelButton->setMinimumWidth(115);
        cancelButton->setAutoDefault(false);
        cancelButton->setProperty("class", QStringLiteral("raisedButton"));
        buttons->addWidget(cancelButton);
        column->addWidget(buttonFrame);
        dialogLayout->addWidget(contentWidget);

        // Each call moves its second widget right after its first, so the calls must follow the
        // chain: name, cancel, OK, colour. By creation order alone, colour would come before OK
        // and cancel. The widgets must already share a window, which their parents ensure.
        QWidget::setTabOrder(nameLineEdit, cancelButton);
        QWidget::setTabOrder(cancelButton, okButton);
        QWidget::setTabOrder(okButton, colorButton);
        // Connects slots named on_<object name>_<signal>, so it must follow the naming of all
        // children, and renaming one drops its connection.
        QMetaObject::connectSlotsByName(dialog);
    }
};

} // namespace kyd::detail
