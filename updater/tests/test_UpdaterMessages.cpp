// The update library's texts: the built-in English ones, a language module
// chosen by the user settings, codes that must not name a module, and
// templates that must not be formatted.

#include "updater/MessageTable.h"
#include "updater/UpdateContext.h"
#include "updater/oxUpdater.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the lookup of texts from both ends: first the compiled-in table by id and by key, then a
// table loaded for a user. For the second part the fixture lays out a temporary data folder,
// chooseLanguage() rewrites the settings file, and loadMessages() must run after it to refill
// messages, errorTexts and trayTexts. Whether a module was really loaded is seen by comparing
// module() with that of a default-constructed table, which holds the built-in English.
TEST(UpdaterMessages, TheBuiltInTextsCoverTheMessageIdsOnly)
{
    // An id without a text gives an empty string and not null: EXPECT_STREQ would fail on a null
    // pointer.
    EXPECT_STREQ(getOxString(0), "");
    EXPECT_STREQ(getOxString(112), "");
    EXPECT_STREQ(getOxString(200), "");
    EXPECT_STREQ(getOxString(140), "3DTrelk Qor - Installation failed");
    EXPECT_STREQ(getOxString(101), "No Error");

    const ox::MessageTable table;
    // The keys keep the old spelling; the texts are the product's.
    EXPECT_EQ(table.lookup("3D Trelk Qor - Ox Updater"), "3DTrelk Qor - Ox Updater");
    // A key is matched exactly, and an unknown one gives an empty string rather than the key
    // itself.
    EXPECT_EQ(table.lookup("3DTrelk Qor - Ox Updater"), "");
    // The template is its own key, and the arguments fill its "%s" in order: "kit.run" first, then
    // "404".
    EXPECT_EQ(table.format("Error while downloading %s (Error : %s).\n", {"kit.run", "404"}),
              "Error while downloading kit.run (Error : 404).\n");
    EXPECT_STREQ(oxUpdater::Version::GetDescStringMajorMinorReleaseRevisionDate(), "2.4.4380.0 2020-3");
    EXPECT_STREQ(oxUpdater::Version::GetDescStringMajorMinorRelease(true), "2.4.4380");
}

class UpdaterLanguages : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on the folders
    // and modules being in place.
    void SetUp() override
    {
        ASSERT_TRUE(mFolder.isValid());
        const QString languages = mFolder.filePath(QStringLiteral("data/resources/languages/"));
        // "3DTrelk_.." is an ordinary folder name, not a parent reference. With it, the prefix
        // "3DTrelk_" followed by the code "../x" gives a path that exists. mkpath() also creates
        // the languages folder that the copies below need.
        ASSERT_TRUE(QDir().mkpath(languages + QStringLiteral("3DTrelk_..")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(OX_STUB_FRENCH), languages + QStringLiteral("3DTrelk_fr.lang")));
        // What a code with a path in it would reach, were it taken as it is.
        ASSERT_TRUE(QFile::copy(QStringLiteral(OX_STUB_FRENCH), languages + QStringLiteral("3DTrelk_../x.lang")));
        mContext.folders.data = mFolder.filePath(QStringLiteral("data/")).toStdString();
        mContext.folders.userSettings = mFolder.filePath(QStringLiteral("Settings.ini")).toStdString();
    }

    // The line goes into [General], while [Other] always says "fr". A reader that ignored sections
    // would therefore load French even where the test expects English. Truncating drops the
    // previous choice, and the file is closed on return, before loadMessages() reads it.
    void chooseLanguage(const char* line)
    {
        QFile settings(QString::fromStdString(mContext.folders.userSettings));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write(QByteArray("[General]\nsettingsVersion=1\n") + line + "\n[Other]\nlanguage=fr\n");
    }

    QTemporaryDir mFolder;
    ox::UpdateContext mContext;
};

TEST_F(UpdaterLanguages, AModuleGivesEveryTextTheCapturedOnesIncluded)
{
    chooseLanguage("language=fr");
    mContext.loadMessages();
    const ox::MessageTable english;
    // Without this check a failed load would show only as wrong texts further down.
    EXPECT_NE(mContext.messages->module(), english.module());
    EXPECT_EQ(mContext.messages->lookup("Download failed"), "fr 104");
    EXPECT_EQ(mContext.messages->lookup("3D Trelk Qor - Installation failed"), "fr 140");
    EXPECT_EQ(mContext.messages->lookup("Do you want to download it now ?"), "") << "the module gives null";
    // The array index is the message id less 101, so errorTexts[3] must be "fr 104", the same text
    // that the lookup of "Download failed" gave above.
    for (size_t code = 0; code < mContext.errorTexts.size(); ++code)
        EXPECT_EQ(mContext.errorTexts[code], "fr " + std::to_string(101 + code)) << "error " << code;
    EXPECT_EQ(mContext.trayTexts[0], "fr 130");
    EXPECT_EQ(mContext.trayTexts[1], "fr 131");

    const ox::MessageTable& table = *mContext.messages;
    // The key is still the English template, but the module's wording is filled in, with "2.5" and
    // "Qor" in the same order.
    EXPECT_EQ(table.format("A new version (version %s) for %s is ready to install.\nDo you want to install it now ?",
                           {"2.5", "Qor"}),
              "fr version 2.5 de Qor prête");
    // One "%s" short, and a conversion that writes: the English template.
    EXPECT_EQ(table.format("Error while downloading %s (Error : %s).\n", {"kit.run", "404"}),
              "Error while downloading kit.run (Error : 404).\n");
    // Falling back concerns this one template only: the table still belongs to the module, and the
    // arguments still reach the English text.
    EXPECT_EQ(table.format("Error while installing %s (Error :%s).\n", {"kit.run", "5"}),
              "Error while installing kit.run (Error :5).\n");
}

TEST_F(UpdaterLanguages, OnlyALanguageCodeNamesAModule)
{
    const ox::MessageTable english;
    // Each line ends in English by its own route: no entry at all, "NONE" and "../x" not having
    // the form of a code, "en" and "de" having it but no module in the folder. The file for "../x"
    // does exist, so only the check of the code keeps it out.
    for (const char* line : {"", "language=NONE", "language=en", "language=../x", "language=de"}) {
        chooseLanguage(line);
        mContext.loadMessages();
        EXPECT_EQ(mContext.messages->module(), english.module()) << line;
        EXPECT_EQ(mContext.messages->textFunction(), &getOxString) << line;
        // The captured texts have to follow the fallback too: index 3 is id 104.
        EXPECT_EQ(mContext.errorTexts[3], "Download failed") << line;
        EXPECT_EQ(mContext.trayTexts[1], "3DTrelk Qor - Ox Updater") << line;
    }
    struct CodeRow {
        const char* code;
        bool valid;
    };
    // Two or three lower-case letters pass, alone or followed by "_" or "-" and a part of two or
    // four letters. So "sr_Latn" passes, while "fr_Latin" with five letters, "fr_C" with one and
    // the bare "fr_" fail.
    for (const CodeRow& row :
         {CodeRow{"fr", true}, CodeRow{"zh_CN", true}, CodeRow{"pt-BR", true}, CodeRow{"ast", true},
          CodeRow{"sr_Latn", true}, CodeRow{"f", false}, CodeRow{"fren", false}, CodeRow{"FR", false},
          CodeRow{"fr_", false}, CodeRow{"fr_C", false}, CodeRow{"fr_Latin", false}, CodeRow{"fr/x", false},
          CodeRow{"../x", false}, CodeRow{"", false}})
        EXPECT_EQ(ox::MessageTable::isValidLanguageCode(row.code), row.valid) << row.code;
}

} // namespace
