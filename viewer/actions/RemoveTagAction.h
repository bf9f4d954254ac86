#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/kydAction.h"

namespace kyd {

class oxDMIApplication;

// Deletes the tag it is given, as one undo step.
class KYD_VIEWER_API RemoveTagAction : public kydAction {
    Q_OBJECT
public:
    explicit RemoveTagAction(oxDMIApplication* application);

    void setTagName(const QString& tag) { mTag = tag; }
    const QString& getTagName() const { return mTag; }

public slots:
    void onTriggered();

private:
    oxDMIApplication* mApplication;
    QString mTag;
};

} // namespace kyd
