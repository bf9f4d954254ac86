// Build tool: writes the viewer's two PDF documents into the data folder's
// "documentation/": the user manual, from the plain-text source beside this
// file, and the licences of the outside libraries, from the Debian copyright
// files of the packages the viewer links.
//
//   kydWriteDocuments <output folder> <manual.txt> <package>=<copyright file>...

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTextStream>
#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtGui/QTextDocument>

#include <cstdio>

namespace {

// An empty result means either that the file could not be opened or that it holds nothing. The
// caller decides what that is worth: main stops on an empty manual but prints a notice for an
// empty licence.
QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The paragraphs as HTML: lines beginning with "# " are headings, blank lines
// end paragraphs, and every text is escaped.
QString manualHtml(const QString& text)
{
    QString html;
    QString paragraph;
    // The paragraph is kept as raw text and escaped once, here. The empty test keeps several blank
    // lines in a row from making empty paragraphs.
    const auto flush = [&] {
        if (!paragraph.isEmpty())
            html += QStringLiteral("<p>") + paragraph.toHtmlEscaped() + QStringLiteral("</p>\n");
        paragraph.clear();
    };
    // For example, the lines "# Views", "Turn the" and "model." give a heading "Views" and then
    // one paragraph "Turn the model.", since wrapped lines are trimmed and joined with one space.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("# "))) {
            flush();
            html += QStringLiteral("<h2>") + line.mid(2).toHtmlEscaped() + QStringLiteral("</h2>\n");
        } else if (line.trimmed().isEmpty()) {
            flush();
        } else {
            paragraph += (paragraph.isEmpty() ? QString() : QStringLiteral(" ")) + line.trimmed();
        }
    }
    // A last paragraph with no blank line after it is still pending here and would be lost without
    // this call.
    flush();
    return html;
}

// The title is escaped here, but html goes in as it is, so callers must escape their own text
// first.
bool writePdf(const QString& path, const QString& title, const QString& html)
{
    QPdfWriter writer(path);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("3DTrelk"));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    writer.setResolution(300);
    QTextDocument document;
    document.setDefaultFont(QFont(QStringLiteral("Inter"), 10));
    document.setHtml(QStringLiteral("<h1>") + title.toHtmlEscaped() + QStringLiteral("</h1>\n") + html);
    document.print(&writer);
    // Printing returns no result, so success is read from the size of the file on disk.
    return QFileInfo(path).size() > 0;
}

} // namespace

int main(int argc, char** argv)
{
    // This must be set before the application object exists, because Qt picks its platform plugin
    // while constructing it. The offscreen plugin lets the tool run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: kydWriteDocuments <output folder> <manual.txt> <package>=<copyright>...\n");
        return 2;
    }
    const QString folder = arguments[1];
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(folder));
        return 1;
    }

    const QString manual = readText(arguments[2]);
    if (manual.isEmpty()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(arguments[2]));
        return 1;
    }
    if (!writePdf(folder + QStringLiteral("/3DTrelk Qor User Manual.pdf"), QStringLiteral("3D Trelk Qor User Manual"),
                  manualHtml(manual)))
        return 1;

    QString licences = QStringLiteral(
        "<p>3D Trelk Qor works with the following libraries. Each is listed with the copyright and licence "
        "statement of its Debian package.</p>\n");
    for (int i = 3; i < arguments.size(); ++i) {
        const int cut = arguments[i].indexOf(QLatin1Char('='));
        if (cut <= 0)
            continue;
        const QString package = arguments[i].left(cut);
        const QString text = readText(arguments[i].mid(cut + 1));
        // The heading is added before the text is looked at, so a package without a readable file
        // is still listed.
        licences += QStringLiteral("<h2>") + package.toHtmlEscaped() + QStringLiteral("</h2>\n");
        licences += text.isEmpty()
                        ? QStringLiteral("<p>(no copyright file was installed with this package)</p>\n")
                        : QStringLiteral("<pre style=\"font-size:7pt\">") + text.toHtmlEscaped() +
                              QStringLiteral("</pre>\n");
    }
    if (!writePdf(folder + QStringLiteral("/3DTrelk Qor Third Party Software Licenses.pdf"),
                  QStringLiteral("3D Trelk Qor Third Party Software Licenses"), licences))
        return 1;
    return 0;
}
