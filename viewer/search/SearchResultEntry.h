#pragma once

#include "viewer/KydViewerApi.h"
#include "viewer/search/SearchMatchEntry.h"

#include <QtWidgets/QWidget>

class QFrame;
class QLabel;
class QPushButton;

namespace kyd {

class oxDMIApplication;

// One row of the results window: the instance's name and its visibility and
// ghost states, with the attribute and value that matched as tool tip.
class KYD_VIEWER_API SearchResultEntry : public QWidget {
    Q_OBJECT
public:
    // Values longer than this are cut in the tool tip: metadata can hold
    // megabytes, and the tip is laid out whole each time it shows.
    static constexpr int kMaxToolTipValue = 1000;

    explicit SearchResultEntry(oxDMIApplication* application, QWidget* parent = nullptr);

    void setEntry(const SearchMatchEntry& entry);
    oxDMInstanceId getInstance() const { return mInstance; }
    QLabel* getLabel() const { return mLabel; }
    QPushButton* getVisibleStateButton() const { return mVisible; }
    QPushButton* getGhostStateButton() const { return mGhost; }
    QFrame* getFrame() const { return mFrame; }

private:
    oxDMIApplication* mApplication;
    QFrame* mFrame = nullptr;
    QLabel* mLabel = nullptr;
    QPushButton* mVisible = nullptr;
    QPushButton* mGhost = nullptr;
    oxDMInstanceId mInstance;
};

} // namespace kyd
