#pragma once

#include "glview/oxGlViewApi.h"

#include <QtWidgets/QDialog>
#include <QtWidgets/QMessageBox>

#include <map>
#include <memory>

class QSignalMapper;

namespace Ui {
class oxMessageBox;
}

namespace ox {

class oxMovableObject;

// The styled, frameless message box: a header with the title and a close
// button, a message that may hold links, and up to three buttons for standard
// buttons, whose texts and style classes the caller may choose per call.
class OX_GLVIEW_API oxMessageBox : public QDialog {
    Q_OBJECT
public:
    using ButtonTexts = std::map<QMessageBox::StandardButton, QString>;

    ~oxMessageBox() override;

    // Runs a box modally; the button clicked, or NoButton when the box was
    // closed. Buttons past the first three of a fixed order are dropped; no
    // button at all shows one "UNKNOWN" button that answers NoButton. flash
    // asks the parent window for attention. Links in the text open only when
    // they are http, https or mailto: callers must escape file names and
    // other outside text they put into a message.
    static QMessageBox::StandardButton ShowMessage(const QString& title, const QString& text,
                                                   QMessageBox::StandardButtons buttons, QWidget* parent,
                                                   const QString& defaultClass, bool flash, const ButtonTexts& texts,
                                                   const ButtonTexts& classes);

protected:
    void clearMessageBox();
    void setTitleLabel(const QString& title);
    void setContentLabel(const QString& text);
    void setButtons(QMessageBox::StandardButtons buttons);
    void insertNextButton(QMessageBox::StandardButton button);
    QString getTextForButton(QMessageBox::StandardButton button) const;
    QString getClassForButton(QMessageBox::StandardButton button) const;

protected slots:
    void onLinkActivated(const QString& link);
    void onButtonClicked(int button);
    void on_closeButton_clicked();

private:
    explicit oxMessageBox(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    std::unique_ptr<Ui::oxMessageBox> mForm;
    QMessageBox::StandardButton mClickedButton = QMessageBox::NoButton;
    ButtonTexts mButtonTexts;
    ButtonTexts mButtonClasses;
    QString mDefaultClass;
    QSignalMapper* mSignalMapper = nullptr;
    oxMovableObject* mMovable = nullptr;
};

} // namespace ox
