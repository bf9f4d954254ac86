#include "controlcenter/panels/KydUserPrompts.h"

#include "glview/widgets/ColorDialog.h"
#include "glview/widgets/oxMessageBox.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>

namespace kyd {

namespace {

KydUserPrompts* gInstalled = nullptr;

} // namespace

KydUserPrompts::~KydUserPrompts() = default;

QStringList KydUserPrompts::TypedFileNames(const QString& text)
{
    // Several names are each quoted, as the dialog writes them; one name
    // may stand alone, quotes and all.
    if (!text.contains(QLatin1Char('"')))
        return text.trimmed().isEmpty() ? QStringList() : QStringList{text.trimmed()};
    QStringList names;
    const QStringList parts = text.split(QLatin1Char('"'));
    for (int i = 1; i < parts.size(); i += 2)
        if (!parts[i].isEmpty())
            names << parts[i];
    return names;
}

QString KydUserPrompts::getOpenFileName(QWidget* parent, const QString& caption, const QString& start)
{
    return QFileDialog::getOpenFileName(parent, caption, start);
}

QStringList KydUserPrompts::getOpenFileNames(QWidget* parent, const QString& caption, const QString& start,
                                             const QString& filter, bool several)
{
    if (several) {
        QFileDialog dialog(parent, caption, start, filter);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        if (dialog.exec() != QDialog::Accepted)
            return {};
        QStringList chosen = dialog.selectedFiles();
        // The dialog answers with the files of its list that the names
        // typed select: a file of another type, which the list leaves out,
        // would be dropped without a word. Named, it is the user's choice
        // all the same, and the open says what comes of it.
        if (const auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            for (const QString& name : TypedFileNames(edit->text())) {
                const QString path = QDir::cleanPath(dialog.directory().absoluteFilePath(name));
                if (QFileInfo(path).isFile() && !chosen.contains(path))
                    chosen << path;
            }
        return chosen;
    }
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
