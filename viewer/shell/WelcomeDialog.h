#pragma once

#include "viewer/KydViewerApi.h"

#include <QtWidgets/QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace ox {
class oxMovableObject;
}

namespace kyd {

class oxDMIApplication;

// The three-page wizard of the first start: welcome, data collection, ready.
// It asks for the consent to usage and crash reports and stores only what the
// user chooses: nothing is written for a user who never touches the consent
// links, so reporting stays off. Showing it records that the question was
// asked ("Privacy/asked"). Escape does not leave it.
class KYD_VIEWER_API WelcomeDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 775;
    static constexpr int kHeight = 566;
    enum Page { WelcomePage = 0, DataCollectionPage = 1, ReadyPage = 2 };

    // application is not owned and gives the per-user settings.
    explicit WelcomeDialog(oxDMIApplication* application, QWidget* parent = nullptr,
                           Qt::WindowFlags flags = Qt::WindowFlags());
    ~WelcomeDialog() override;

    void showPage(int page);
    int getCurrentPage() const { return mPage; }

public slots:
    void on_closeButton_clicked();
    void on_nextButton_clicked();
    void on_previousButton_clicked();
    void on_page2Message_linkActivated(const QString& link);
    void on_dataCollectionLabel_linkActivated(const QString& link);
    void on_rejectDataCollections_linkActivated(const QString& link);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    bool IsAllowedNow() const;
    void setConsent(bool allowed);
    void showConsentLines(bool allowed);

    oxDMIApplication* mApplication = nullptr;
    ox::oxMovableObject* mMover = nullptr;
    int mPage = WelcomePage;
    QLabel* mTitle = nullptr;
    QWidget* mPages[3] = {nullptr, nullptr, nullptr};
    QLabel* mSteps[3] = {nullptr, nullptr, nullptr};
    QPushButton* mPrevious = nullptr;
    QPushButton* mNext = nullptr;
    QLabel* mNextLabel = nullptr;
    QLabel* mOptOut = nullptr;
    QLabel* mOptIn = nullptr;
};

} // namespace kyd
