#include "controlcenter/panels/KydUserPrompts.h"

#include "glview/widgets/ColorDialog.h"
#include "glview/widgets/oxMessageBox.h"

#include <QtWidgets/QFileDialog>

namespace kyd {

namespace {

KydUserPrompts* gInstalled = nullptr;

} // namespace

KydUserPrompts::~KydUserPrompts() = default;

QString KydUserPrompts::getOpenFileName(QWidget* parent, const QString& caption, const QString& start)
{
    return QFileDialog::getOpenFileName(parent, caption, start);
}

QStringList KydUserPrompts::getOpenFileNames(QWidget* parent, const QString& caption, const QString& start,
                                             const QString& filter, bool several)
{
    if (several)
        return QFileDialog::getOpenFileNames(parent, caption, start, filter);
    const QString chosen = QFileDialog::getOpenFileName(parent, caption, start, filter);
    return chosen.isEmpty() ? QStringList() : QStringList{chosen};
}

QString KydUserPrompts::getExistingDirectory(QWidget* parent, const QString& caption, const QString& start)
{
    return QFileDialog::getExistingDirectory(parent, caption, start, QFileDialog::ShowDirsOnly);
}

QString KydUserPrompts::getSaveFileName(QWidget* parent, const QString& caption, const QString& start,
                                        const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, start, filter);
}

QColor KydUserPrompts::getColor(const QColor& initial, bool showAlpha, QWidget* parent)
{
    return ox::ColorDialog::GetColor(initial, showAlpha, parent);
}

QMessageBox::StandardButton KydUserPrompts::showMessage(const QString& title, const QString& text,
                                                        QMessageBox::StandardButtons buttons, QWidget* parent,
                                                        const QString& buttonClass)
{
    return ox::oxMessageBox::ShowMessage(title, text, buttons, parent, buttonClass, false, {}, {});
}

KydUserPrompts& KydUserPrompts::Get()
{
    static KydUserPrompts styled;
    return gInstalled ? *gInstalled : styled;
}

void KydUserPrompts::Install(KydUserPrompts* prompts)
{
    gInstalled = prompts;
}

} // namespace kyd
