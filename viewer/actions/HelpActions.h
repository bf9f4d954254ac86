#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/kydAction.h"

#include <memory>
#include <vector>

class QDialog;

namespace kyd {

class oxDMIApplication;

// The Help menu's actions. Pages open in the desktop's browser, the manual
// in its PDF viewer, both from the program's data folder; what cannot be
// opened shows a toast on the main window for kToastMs.
class KYD_VIEWER_API HelpAction : public kydAction {
    Q_OBJECT
public:
    static constexpr int kToastMs = 2500;
    static const char* const kManualFile;

    HelpAction(oxDMIApplication* application, const QString& name, const QString& text, const QString& tip,
               const QIcon& icon);
    ~HelpAction() override;

public slots:
    virtual void onTriggered() = 0;

protected:
    void showToast(const QString& text) const;
    // Shows dialog modally, centred on the main window; nothing while it is
    // on screen already.
    void execCentered(QDialog* dialog) const;

    oxDMIApplication* mApplication = nullptr;
};

// One of the maker's or the community's pages. The hosts are deployment
// values of the all-users settings ("Pages/makerHost", "Pages/communityHost");
// without one the page cannot be opened.
class KYD_VIEWER_API WebPageAction : public HelpAction {
    Q_OBJECT
public:
    WebPageAction(oxDMIApplication* application, const QString& name, const QString& text, const QString& tip,
                  const QIcon& icon, const char* hostKey, const char* path, const char* query);
    // "https://<host><path>?<query>" with the host as configured now.
    QString address() const;
    void onTriggered() override;

private:
    const char* mHostKey;
    const char* mPath;
    const char* mQuery;
};

class KYD_VIEWER_API SupportAction : public WebPageAction {
    Q_OBJECT
public:
    explicit SupportAction(oxDMIApplication* application);
};

class KYD_VIEWER_API CommunityAction : public WebPageAction {
    Q_OBJECT
public:
    explicit CommunityAction(oxDMIApplication* application);
};

class KYD_VIEWER_API TutorialsAction : public WebPageAction {
    Q_OBJECT
public:
    explicit TutorialsAction(oxDMIApplication* application);
};

class KYD_VIEWER_API UserManualAction : public HelpAction {
    Q_OBJECT
public:
    explicit UserManualAction(oxDMIApplication* application);
    void onTriggered() override;
};

class KYD_VIEWER_API ShortcutAction : public HelpAction {
    Q_OBJECT
public:
    explicit ShortcutAction(oxDMIApplication* application);
    void onTriggered() override;
};

class KYD_VIEWER_API AboutAction : public HelpAction {
    Q_OBJECT
public:
    explicit AboutAction(oxDMIApplication* application);
    void onTriggered() override;
};

// The six, in the order the registry adds them.
KYD_VIEWER_API std::vector<std::unique_ptr<kydAction>> CreateHelpActions(oxDMIApplication* application);

} // namespace kyd
