#pragma once

#include "viewer/KydViewerApi.h"

#include <QtWidgets/QMenu>

namespace kyd {

class oxDMIApplication;

// Chooses how instances are named (the model's default instance naming
// policy): by the instance, its component, both, or one instance or
// component attribute of the loaded model. Each entry carries its policy as
// data, a list of the type (int) and the pattern (text); exactly the entries
// equal to the model's policy are checked. GUI thread only; the application
// object is not owned and must outlive the menu.
class KYD_VIEWER_API SelectAttributeNameMenu : public QMenu {
    Q_OBJECT
public:
    explicit SelectAttributeNameMenu(oxDMIApplication* app);

    QMenu* getComponentFieldsMenu() const { return mComponentFields; }
    QMenu* getInstanceFieldsMenu() const { return mInstanceFields; }

public slots:
    void onInstanceNamingPolicySelected();
    void onAttributeDictionaryChanged();

private:
    void updateChecks();

    oxDMIApplication* mApplication;
    QMenu* mComponentFields = nullptr;
    QMenu* mInstanceFields = nullptr;
};

} // namespace kyd
