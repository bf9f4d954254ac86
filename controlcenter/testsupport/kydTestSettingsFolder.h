#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QSettings>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <memory>
#include <vector>

namespace kyd::test {

// A per-user settings file in a fresh temporary folder, with the system
// folders (temporary, application data, home and so documents) moved inside
// it for the object's lifetime, so that defaults and created folders stay
// there too.
class TestSettingsFolder {
public:
    TestSettingsFolder();
    ~TestSettingsFolder();

    QString path(const QString& relative) const { return mFolder.filePath(relative); }
    QSettings& settings() { return *mSettings; }
    // Reads the file again, as another writer would.
    void reload();

private:
    struct SavedVariable {
        QByteArray name;
        QByteArray value;
        bool set;
    };
    QTemporaryDir mFolder;
    std::vector<SavedVariable> mSaved;
    std::unique_ptr<QSettings> mSettings;
};

} // namespace kyd::test
