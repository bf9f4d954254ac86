/*
 * Builds a fixed-size frameless dialog in code and opens two files from it: the licences PDF and
 * the application's log file. The constructor runs build(), then anchors the mover to the header
 * frame found by name, then lets fillLabels() replace the placeholder texts. The buttons have no
 * explicit connect calls: their object names tie them to the on_..._clicked slots. Both files go
 * to the desktop as local file URLs, the log only after its path has been checked.
 */
#include "viewer/shell/AboutWidget.h"

#include "viewer/shell/KydDesktop.h"
#include "viewer/shell/KydViewerFolders.h"
#include "viewer/shell/PluginManager.h"

#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"

#include "glview/widgets/oxMovableObject.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QUrl>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <sys/stat.h>

namespace kyd {

// Appended to the documentation folder and decoded as UTF-8, so it has to match the installed
// file's name exactly, spaces included.
const char* const AboutWidget::kLicensesFile = "3DTrelk Qor Third Party Software Licenses.pdf";

namespace {


// The text must arrive already translated. A null parent is fine for a label that is handed to
// row(), which adopts it.
QLabel* makeLabel(const char* name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// The object name is more than a label for style sheets: build() relies on it to connect the
// button to its slot.
QPushButton* linkButton(const char* name, const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Style sheets select on this property. It is set before the button is first polished, because
    // a later change would not restyle it by itself.
    button->setProperty("class", QStringLiteral("linkButton"));
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    return button;
}

// Lays the widgets out from left to right in a new line widget, which becomes their parent and so
// deletes them. Callers can therefore create them with a null parent inside the argument list.
QWidget* row(QWidget* parent, std::initializer_list<QWidget*> widgets, const QString& style = QString())
{
    auto* line = new QWidget(parent);
    // Set on the line, the style reaches the widgets in it: one font-size string covers both the
    // caption and the value.
    if (!style.isEmpty())
        line->setStyleSheet(style);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : widgets) {
        widget->setParent(line);
        layout->addWidget(widget);
    }
    // The stretch takes the spare width, so the words and link buttons read as one sentence from
    // the left.
    layout->addStretch();
    return line;
}

// A null application, or one that is not a PluginManager, makes the cast yield null and selects
// the static data folder. No separator is inserted before "documentation/", so the data folder has
// to end with one.
QString documentationFolder(oxDMIApplication* application)
{
    const auto* viewer = dynamic_cast<PluginManager*>(application);
    return (viewer ? viewer->getDataFolder() : KydViewerFolders::GetDataFolder()) + QStringLiteral("documentation/");
}

} // namespace

// QDialog gets a null parent whatever the caller passes, so no Qt parent deletes the box: whoever
// creates it must. The frameless flag is added to the caller's flags.
AboutWidget::AboutWidget(oxDMIApplication* application, QWidget*, Qt::WindowFlags flags)
    : QDialog(nullptr, flags | Qt::FramelessWindowHint), mApplication(application)
{
    // Has to come first: the mover looks up the header frame and fillLabels() writes to labels,
    // and both are created here.
    build();
    mMover = std::make_unique<ox::oxMovableObject>();
    // The lookup is by object name, so "headerFrame" must stay the same here and in build().
    mMover->setAnchorObject(findChild<QFrame*>(QStringLiteral("headerFrame")), this);
    mMover->setExpandOnDlbClick(false);
    fillLabels();
}

// Defined here because the header only forward-declares the mover's type, and unique_ptr needs the
// complete type to delete it.
AboutWidget::~AboutWidget() = default;

// Nests the box as mainFrame, holding contentFrame (header and body) above the footer.
void AboutWidget::build()
{
    setObjectName(QStringLiteral("AboutWidget"));
    setWindowTitle(tr("About"));
    // The header takes at most 42 of the 360 pixels of height and the footer at most 49, which
    // leaves about 269 for the body and its 192 pixel icon.
    setFixedSize(kWidth, kHeight);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* main = new QFrame(this);
    main->setObjectName(QStringLiteral("mainFrame"));
    main->setProperty("class", QStringLiteral("borderedWidget"));
    outer->addWidget(main);
    auto* mainLayout = new QVBoxLayout(main);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    auto* content = new QFrame(main);
    content->setObjectName(QStringLiteral("contentFrame"));
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    // Only the content has a stretch factor, so it takes the spare height and the footer stays at
    // the bottom.
    mainLayout->addWidget(content, 1);

    auto* header = new QFrame(content);
    header->setObjectName(QStringLiteral("headerFrame"));
    header->setMaximumHeight(42);
    auto* headerLayout = new QHBoxLayout(header);
    auto* micro = makeLabel("label_5", QString(), header);
    micro->setPixmap(QPixmap(QStringLiteral(":/logo/logo/microLogo.png")).scaled(24, 24, Qt::KeepAspectRatio,
                                                                                   Qt::SmoothTransformation));
    auto* title = makeLabel("label_6", tr("About"), header);
    title->setStyleSheet(QStringLiteral("font-size:12pt;"));
    auto* close = new QPushButton(header);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setFixedSize(28, 28);
    close->setCursor(Qt::PointingHandCursor);
    close->setIcon(QIcon(QStringLiteral(":/icons/icons/close_dark.png")));
    headerLayout->addWidget(micro);
    headerLayout->addWidget(title);
    headerLayout->addStretch();
    headerLayout->addWidget(close);
    contentLayout->addWidget(header);

    auto* body = new QWidget(content);
    auto* bodyLayout = new QHBoxLayout(body);
    auto* application = new QFrame(body);
    application->setObjectName(QStringLiteral("applicationFrame"));
    application->setMaximumHeight(192);
    auto* applicationLayout = new QHBoxLayout(application);
    applicationLayout->setContentsMargins(0, 0, 0, 0);
    auto* icon = makeLabel("applicationIcon", QString(), application);
    icon->setFixedSize(192, 192);
    icon->setPixmap(QPixmap(QStringLiteral(":/logo/logo/logo_fit.png")));
    icon->setScaledContents(true);
    applicationLayout->addWidget(icon);
    bodyLayout->addWidget(application);

    auto* texts = new QWidget(body);
    auto* textsLayout = new QVBoxLayout(texts);
    auto* name = makeLabel("applicationLabel", tr("3D TRELK QOR"), texts);
    name->setStyleSheet(QStringLiteral("font-size:22pt;font-family:\"Euclid Flex B Semibold\";"));
    name->setProperty("class", QStringLiteral("textSemibold"));
    textsLayout->addWidget(name);
    // Placeholder text until fillLabels() runs; the label is kept as a member for that.
    mVersion = makeLabel("applicationVersion", QStringLiteral("x.x.xxx"), nullptr);
    textsLayout->addWidget(row(texts, {makeLabel("label", tr("Version"), nullptr), mVersion},
                               QStringLiteral("font-size:12pt;")));
    mPlatform = makeLabel("platform", QString(), nullptr);
    textsLayout->addWidget(row(texts, {makeLabel("label_3", tr("Platform"), nullptr), mPlatform},
                               QStringLiteral("font-size:12pt;")));
    textsLayout->addWidget(row(texts, {makeLabel("label_4", tr("This software works with"), nullptr),
                                       linkButton("librariesButton", tr("external software libraries"), nullptr)}));
    textsLayout->addWidget(row(texts, {makeLabel("label_7", tr("You can access to"), nullptr),
                                       linkButton("displayLogButton", tr("log file"), nullptr),
                                       makeLabel("label_8", tr("to show internal activity."), nullptr)}));
    textsLayout->addStretch();
    bodyLayout->addWidget(texts, 1);
    contentLayout->addWidget(body, 1);

    auto* footer = new QFrame(main);
    footer->setObjectName(QStringLiteral("footerFrame"));
    footer->setMaximumHeight(49);
    auto* footerLayout = new QHBoxLayout(footer);
    // The %1 stays in the text until fillLabels() puts the year in, so a translation has to keep
    // it.
    mRights = makeLabel("rightsLabel", tr("Copyright %1 3DTrelk developers. All rights reserved."), footer);
    mRights->setStyleSheet(QStringLiteral("font-size:9pt;"));
    auto* link = makeLabel("label_2", QString(), footer);
    link->setTextFormat(Qt::RichText);
    link->setCursor(Qt::PointingHandCursor);
    // The label opens the address itself instead of emitting linkActivated.
    link->setOpenExternalLinks(true);
    // The maker's site is a deployment value; without one the link is left out.
    const QString site = mApplication
                             ? mApplication->getGlobalSettings().value(QStringLiteral("Pages/makerHost")).toString()
                             : QString();
    // The setting holds a bare host, since the scheme and the final slash are added here. It is
    // escaped because it lands in both the attribute and the visible text; one arg() call fills
    // both places.
    if (!site.isEmpty())
        link->setText(QStringLiteral("<a href=\"https://%1/\" style=\"color:#1226AA;text-decoration:underline;"
                                     "font-family:'Euclid Flex B Semibold';\">%1</a>")
                          .arg(site.toHtmlEscaped()));
    footerLayout->addWidget(mRights);
    footerLayout->addStretch();
    footerLayout->addWidget(link);
    mainLayout->addWidget(footer);

    // Matches on_<objectName>_<signal> against the children, so it must run after every button
    // exists below this dialog. Renaming a button or its slot still compiles but leaves the button
    // dead.
    QMetaObject::connectSlotsByName(this);
}

// Works once only: the rights label serves as its own template, and its %1 is gone after the first
// pass.
void AboutWidget::fillLabels()
{
    if (mFilled)
        return;
    mVersion->setText(QStringLiteral("%1").arg(oxDMIApplication::GetKernelVersion()));
    mRights->setText(mRights->text().arg(QStringLiteral("2020")));
    mPlatform->setText(tr("64-bit"));
    mFilled = true;
}

void AboutWidget::onLinkActivated(const QString& link)
{
    (void)oxDMIApplication::OpenUrl(QUrl(link));
}

// A toast appears only when opening fails and the application has a GUI; without an application
// the failure passes silently.
void AboutWidget::on_librariesButton_clicked()
{
    const QUrl url = QUrl::fromLocalFile(documentationFolder(mApplication) + QString::fromUtf8(kLicensesFile));
    if (KydDesktop::OpenUrl(url))
        return;
    if (kydGUIInterface* gui = mApplication ? mApplication->getGUI() : nullptr)
        gui->showToastMessage(
            QCoreApplication::translate("", "Error: failed to open the documentation (missing PDF viewer software?)"),
            QString(), nullptr, nullptr, kToastMs, 0, false);
}

// Hides the box without deleting it, so the same instance can be shown again.
void AboutWidget::on_closeButton_clicked()
{
    reject();
}

QUrl AboutWidget::LogFileUrl(const QString& setting)
{
    if (setting.isEmpty())
        return {};
    // Made absolute first, against the working directory if the setting is relative, so that the
    // check and the URL name the same file.
    const QString path = QFileInfo(setting).absoluteFilePath();
    // stat follows a link to what it names: a link to a pipe is a pipe.
    struct stat status {};
    // The mode is read only when stat succeeded. A missing file fails the first test, a folder the
    // second, and both give an empty URL.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return {};
    return QUrl::fromLocalFile(path);
}

void AboutWidget::on_displayLogButton_clicked()
{
    if (!mApplication)
        return;
    // A missing key reads as an empty string, which LogFileUrl() turns into an empty URL, so the
    // click does nothing.
    const QUrl url = LogFileUrl(mApplication->getSettings().value(QStringLiteral("Logging/logFile")).toString());
    if (!url.isEmpty())
        (void)KydDesktop::OpenUrl(url);
}

} // namespace kyd
