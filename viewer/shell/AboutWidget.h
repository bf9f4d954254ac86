#pragma once

#include "viewer/KydViewerApi.h"

#include <QtWidgets/QDialog>

#include <memory>

class QLabel;
class QUrl;

namespace ox {
class oxMovableObject;
}

namespace kyd {

class oxDMIApplication;

// The viewer's about box: product, kernel version, platform, the licences of
// the outside libraries and the log file. Frameless, moved by its header,
// never with a parent. The main window makes one and keeps it hidden.
class KYD_VIEWER_API AboutWidget : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 720;
    static constexpr int kHeight = 360;
    static constexpr int kToastMs = 2500;
    static const char* const kLicensesFile;

    // parent is not used: the box floats over whatever window is active.
    AboutWidget(oxDMIApplication* application, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~AboutWidget() override;

    ox::oxMovableObject* getWindowMover() const { return mMover.get(); }
    // The log file may be opened only when the setting names an existing
    // regular file: a setting edited by hand must not open a folder, a device
    // or a pipe with the desktop's handler. The URL is empty when refused.
    static QUrl LogFileUrl(const QString& setting);

public slots:
    void onLinkActivated(const QString& link);
    void on_librariesButton_clicked();
    void on_closeButton_clicked();
    void on_displayLogButton_clicked();

private:
    void build();
    void fillLabels();

    oxDMIApplication* mApplication = nullptr;
    std::unique_ptr<ox::oxMovableObject> mMover;
    QLabel* mVersion = nullptr;
    QLabel* mPlatform = nullptr;
    QLabel* mRights = nullptr;
    bool mFilled = false;
};

} // namespace kyd
