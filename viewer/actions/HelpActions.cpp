/*
 * Runs the Help menu on one shared pattern: a base class sets tips, icon and shortcut scope and
 * routes the trigger to the subclass's onTriggered. The web pages differ only in the strings their
 * constructors pass on, so address building and failure handling sit in one place. The manual is a
 * local file handed to the desktop, and the two dialogs come from the main widget and run modally.
 * Every entry looks up what it needs at the click, so a missing application or window is tolerated
 * then rather than at construction.
 */
#include "viewer/actions/HelpActions.h"

#include "viewer/mainwindow/MainWidget.h"
#include "viewer/shell/AboutWidget.h"
#include "viewer/shell/KydDesktop.h"
#include "viewer/shell/KydViewerFolders.h"
#include "viewer/shell/PluginManager.h"
#include "viewer/widgets/ShortcutWidget.h"
#include "viewer/widgets/kydMenuIcon.h"

#include "kernel/application/oxDMIApplication.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSettings>
#include <QtCore/QUrl>
#include <QtWidgets/QDialog>

namespace kyd {

// Must match the file's name in the documentation folder exactly, spaces included; onTriggered
// reads it as UTF-8.
const char* const HelpAction::kManualFile = "3DTrelk Qor User Manual.pdf";

namespace {

// Qt finds a translation by context plus source text, so the web pages' labels and the error texts
// are all filed under "UserManualAction"; changing the context here or a text at a call drops its
// translation.
QString manualText(const char* text)
{
    return QCoreApplication::translate("UserManualAction", text);
}

// Same lookup under the "KydActions" context, which holds the tips of the pages and the manual.
QString tip(const char* text)
{
    return QCoreApplication::translate("KydActions", text);
}

// Gives null without an application and also when its GUI is not a MainWidget; the dialog actions
// then do nothing.
MainWidget* mainWidgetOf(oxDMIApplication* application)
{
    return application ? dynamic_cast<MainWidget*>(application->getGUI()) : nullptr;
}

} // namespace

// Inside this constructor the parameter tip hides the helper function of that name. An empty tip
// is allowed: Qt then shows the action's text as the tool tip.
HelpAction::HelpAction(oxDMIApplication* application, const QString& name, const QString& text, const QString& tip,
                       const QIcon& icon)
    : kydAction(name, text), mApplication(application)
{
    setToolTip(tip);
    setStatusTip(tip);
    setIcon(icon);
    // F1 must reach the manual from any window of the viewer.
    setShortcutContext(Qt::ApplicationShortcut);
    // The call is virtual, so this one connection serves every subclass; connecting again in a
    // subclass would run its action twice per click.
    connect(this, &QAction::triggered, this, [this] { onTriggered(); });
}

HelpAction::~HelpAction() = default;

// Without an application or a GUI the message is dropped, so a failure then goes unreported.
void HelpAction::showToast(const QString& text) const
{
    if (kydGUIInterface* gui = mApplication ? mApplication->getGUI() : nullptr)
        gui->showToastMessage(text, QString(), nullptr, nullptr, kToastMs, 0, false);
}

void HelpAction::execCentered(QDialog* dialog) const
{
    if (!dialog || dialog->isVisible())
        return;
    if (QWidget* window = mApplication ? mApplication->getMainWindow() : nullptr) {
        // A dialog is moved in screen coordinates, hence mapToGlobal. With the window's centre at
        // (960, 540), a 400 by 300 dialog gets its top left corner at (760, 390).
        const QPoint centre = window->mapToGlobal(window->rect().center());
        dialog->move(centre.x() - dialog->width() / 2, centre.y() - dialog->height() / 2);
    }
    (void)dialog->exec();
}

// The three char pointers are stored, not copied, so they must outlive the action; the string
// literals passed by the subclasses do.
WebPageAction::WebPageAction(oxDMIApplication* application, const QString& name, const QString& text,
                             const QString& tipText, const QIcon& icon, const char* hostKey, const char* path,
                             const char* query)
    : HelpAction(application, name, text, tipText, icon), mHostKey(hostKey), mPath(path), mQuery(query)
{}

QString WebPageAction::address() const
{
    // Read from the settings on each call, so a changed host counts from the next click on. No
    // application or no such key gives an empty host.
    const QString host =
        mApplication ? mApplication->getGlobalSettings().value(QString::fromLatin1(mHostKey)).toString() : QString();
    return QStringLiteral("https://") + host + QString::fromLatin1(mPath) + QLatin1Char('?') +
           QString::fromLatin1(mQuery);
}

void WebPageAction::onTriggered()
{
    const QString text = address();
    const QUrl url(text, QUrl::TolerantMode);
    if (url.host().isEmpty() || !KydDesktop::OpenUrl(url))
        showToast(manualText("Unable to open the page %1").arg(text));
}

// Support and tutorials read the same host key, so one setting moves both pages; the community
// page has its own.
SupportAction::SupportAction(oxDMIApplication* application)
    : WebPageAction(
          application, QStringLiteral("Support"), manualText("Support"), tip("Open 3D Trelk Qor support page"),
          menuIcon(QStringLiteral(":/menu/menu/contact.png"), QStringLiteral(":/menu/menu/contact_hover.png")),
          "Pages/makerHost", "/3d-trelk-support/",
          "utm_source=IHM&utm_medium=hyperlien&utm_campaign=support&utm_content=751")
{}

CommunityAction::CommunityAction(oxDMIApplication* application)
    : WebPageAction(
          application, QStringLiteral("Community"), manualText("Community"), tip("Acces to 3D Trelk Qor community"),
          menuIcon(QStringLiteral(":/menu/menu/community.png"), QStringLiteral(":/menu/menu/community_hover.png")),
          "Pages/communityHost", "/r/3DTrelkQor/",
          "utm_source=IHM&utm_medium=hyperlien&utm_campaign=community&utm_content=17107")
{}

TutorialsAction::TutorialsAction(oxDMIApplication* application)
    : WebPageAction(
          application, QStringLiteral("Tutorials"), manualText("Tutorials"), tip("Access to 3D Trelk Qor tutorials"),
          menuIcon(QStringLiteral(":/menu/menu/tutorials.png"), QStringLiteral(":/menu/menu/tutorials_hover.png")),
          "Pages/makerHost", "/3d-trelk-qor-tutorials/",
          "utm_source=IHM&utm_medium=hyperlien&utm_campaign=tutorials&utm_content=58609")
{}

UserManualAction::UserManualAction(oxDMIApplication* application)
    : HelpAction(
          application, QStringLiteral("User manual"), manualText("User manual"), tip("Open user manual"),
          menuIcon(QStringLiteral(":/menu/menu/user_manual.png"), QStringLiteral(":/menu/menu/user_manual_hover.png")))
{
    setShortcut(QKeySequence(QStringLiteral("F1")));
}

// From the program's data folder: the working folder is wherever the viewer
// was started from.
void UserManualAction::onTriggered()
{
    // The cast also gives null for a null application, which leads to the static folder lookup
    // instead.
    const auto* viewer = dynamic_cast<PluginManager*>(mApplication);
    const QString folder = viewer ? viewer->getDataFolder() : KydViewerFolders::GetDataFolder();
    // The folder must already end in a separator, since none is added before "documentation/".
    // fromLocalFile takes the plain path, so the spaces in the file name need no escaping.
    const QUrl url = QUrl::fromLocalFile(folder + QStringLiteral("documentation/") + QString::fromUtf8(kManualFile));
    if (!KydDesktop::OpenUrl(url))
        showToast(manualText("Error: failed to open the documentation (missing PDF viewer software?)"));
}

ShortcutAction::ShortcutAction(oxDMIApplication* application)
    : HelpAction(application, QStringLiteral("Shortcut"),
                 QCoreApplication::translate("ShortcutAction", "Keyboard shortcuts"), QString(),
                 menuIcon(QStringLiteral(":/menu/menu/shortcut.png"), QStringLiteral(":/menu/menu/shortcut_hover.png")))
{}

void ShortcutAction::onTriggered()
{
    // The dialog may be null here, as execCentered checks for that.
    if (MainWidget* window = mainWidgetOf(mApplication))
        execCentered(window->getShortcutWidget());
}

AboutAction::AboutAction(oxDMIApplication* application)
    : HelpAction(application, QStringLiteral("About"), QCoreApplication::translate("AboutAction", "About"), QString(),
                 menuIcon(QStringLiteral(":/menu/menu/help.png"), QStringLiteral(":/menu/menu/help_hover.png")))
{}

void AboutAction::onTriggered()
{
    if (MainWidget* window = mainWidgetOf(mApplication))
        execCentered(window->getAboutWidget());
}

// The caller owns the returned actions; they keep the bare application pointer, which must
// therefore outlive them.
std::vector<std::unique_ptr<kydAction>> CreateHelpActions(oxDMIApplication* application)
{
    std::vector<std::unique_ptr<kydAction>> actions;
    actions.push_back(std::make_unique<SupportAction>(application));
    actions.push_back(std::make_unique<CommunityAction>(application));
    actions.push_back(std::make_unique<TutorialsAction>(application));
    actions.push_back(std::make_unique<UserManualAction>(application));
    actions.push_back(std::make_unique<ShortcutAction>(application));
    actions.push_back(std::make_unique<AboutAction>(application));
    return actions;
}

} // namespace kyd
