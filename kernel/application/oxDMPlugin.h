#pragma once

#include "kernel/application/kydAppEventListener.h"

#include <QtCore/QString>

namespace kyd {

class oxDMIApplication;

// Base of a kernel plug-in: its names, version and path, and the application
// it serves. It ignores the application's events unless a subclass wants them.
class KYD_KERNEL_API oxDMPlugin : public kydAppEventListener {
public:
    oxDMPlugin(const QString& stdName, const QString& guiName);
    ~oxDMPlugin() override;

    void onAppEvent(kydAppEvent event) override;
    virtual bool initializePlugin() = 0;
    virtual void terminatePlugin() = 0;
    virtual bool isPluginActive() const = 0;
    virtual QString getPluginDescription() const = 0;
    virtual const QString& getPluginStdName() const { return mStdName; }
    virtual const QString& getPluginGuiName() const { return mGuiName; }
    virtual const QString& getPluginVersion() const { return mVersion; }
    // Path of a splash-screen image; none by default.
    virtual QString getSplashcreen() const;

    oxDMIApplication& getApplication() { return *mApplication; }
    void setApplication(oxDMIApplication* application) { mApplication = application; }
    const QString& getPath() const { return mPath; }
    void setPath(const QString& path) { mPath = path; }
    void setPluginVersion(const QString& version) { mVersion = version; }

private:
    oxDMIApplication* mApplication = nullptr;
    QString mPath;
    QString mStdName;
    QString mGuiName;
    QString mVersion;
};

} // namespace kyd
