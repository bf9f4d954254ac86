#pragma once

#include "controlcenter/KydControlCenterApi.h"

#include <QtGui/QColor>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QMessageBox>

class QWidget;

namespace kyd {

// The one way the settings pages and hosts ask the user something in a
// modal window: files, folders, colours and messages. The default asks
// through the styled dialogs; tests install their own answers.
class KYD_CONTROLCENTER_API KydUserPrompts {
public:
    virtual ~KydUserPrompts();

    // An empty text when cancelled.
    virtual QString getOpenFileName(QWidget* parent, const QString& caption, const QString& start);
    // One file unless several; an empty list when cancelled. Of several, a
    // file named in the name field that the type filter leaves out of the
    // list is chosen too.
    virtual QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& start,
                                         const QString& filter, bool several);
    virtual QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& start);
    virtual QString getSaveFileName(QWidget* parent, const QString& caption, const QString& start,
                                    const QString& filter);
    // The initial colour when cancelled.
    virtual QColor getColor(const QColor& initial, bool showAlpha, QWidget* parent);
    // The styled message box with one style class for every button; the
    // button clicked, NoButton when the box was closed.
    virtual QMessageBox::StandardButton showMessage(const QString& title, const QString& text,
                                                    QMessageBox::StandardButtons buttons, QWidget* parent,
                                                    const QString& buttonClass);

    // The names typed into a file dialog's name field, as it reads them.
    static QStringList TypedFileNames(const QString& text);

    // The prompts in use; never null.
    static KydUserPrompts& Get();
    // Not owned; null restores the styled dialogs.
    static void Install(KydUserPrompts* prompts);
};

} // namespace kyd
