#pragma once

// Screenshots of the viewer's windows as the user sees them: its typefaces
// and style sheet for the scope of a test, and the comparison with the
// reviewed pictures in testdata/viewer/ (OX_UPDATE_REFERENCE=1 rewrites them;
// look at each before committing it).

#include "glview/testsupport/oxTestWidgets.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QFontDatabase>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace kyd::test {

class ViewerLook {
public:
    ViewerLook()
    {
        // Application fonts stay for the process: added once.
        static const bool fontsAdded = [] {
            const QString folder = QStringLiteral(":/fonts/fonts/");
            bool all = true;
            for (const QString& font : QDir(folder).entryList({QStringLiteral("*.otf")}))
                all = QFontDatabase::addApplicationFont(folder + font) != -1 && all;
            return all;
        }();
        QFile sheet(QStringLiteral(":/css/css/illustrate.css"));
        mReady = fontsAdded && sheet.open(QIODevice::ReadOnly);
        if (mReady)
            qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    }
    ~ViewerLook() { qApp->setStyleSheet(QString()); }
    ViewerLook(const ViewerLook&) = delete;
    ViewerLook& operator=(const ViewerLook&) = delete;

    [[nodiscard]] bool ready() const { return mReady; }

private:
    bool mReady = false;
};

inline ::testing::AssertionResult LooksAsReviewed(const QImage& picture, const std::string& name)
{
    bool written = false;
    ::testing::AssertionResult result =
        ox::test::MatchesReference(picture, KYD_VIEWER_TEST_REFERENCE_DIR, name, written);
    if (written)
        std::printf("reference written: %s\n", name.c_str());
    return result;
}

} // namespace kyd::test
