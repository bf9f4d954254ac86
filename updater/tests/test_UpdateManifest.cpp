// The manifest: which entries are kept, what makes it unreadable, its
// signature, and how versions are read and compared.

#include "oxUpdaterTestTools.h"

#include "updater/FourPartVersion.h"
#include "updater/UpdateManifest.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kManifestHash(64, 'a');

std::string manifestEntry(const std::string& id, const std::string& platform, const std::string& displayName = "Qor",
                          const std::string& hash = kManifestHash, const std::string& size = "4096")
{
    return "<update id=\"" + id + "\" url=\"\" displayName=\"" + displayName +
           "\" refFile=\"KydViewer\" version=\"2.4.4380.1\" platform=\"" + platform +
           "\" filename=\"qor.run\" sha256=\"" + hash + "\" size=\"" + size + "\"/>";
}

std::vector<std::string> manifestKeptIds(const std::string& text, const std::vector<std::string>& installed,
                                         bool* readable = nullptr)
{
    std::vector<ox::UpdateEntry> pending(1);
    const bool result = ox::readUpdateManifest(text, installed, pending);
    if (readable)
        *readable = result;
    std::vector<std::string> ids;
    for (const ox::UpdateEntry& entry : pending)
        ids.push_back(entry.id + "/" + entry.displayName);
    return ids;
}

TEST(UpdateManifest, KeepsCompleteX64EntriesOfInstalledComponents)
{
    struct Row {
        const char* name;
        std::string text;
        std::vector<std::string> installed;
        bool readable;
        std::vector<std::string> kept;
    };
    const std::string both = "<updates>" + manifestEntry("QOR", "X64") + manifestEntry("QOR", "X86") + "</updates>";
    const std::vector<Row> rows{
        {"X64 kept, X86 dropped", both, {"QOR", "OTHER"}, true, {"QOR/Qor"}},
        {"not installed", both, {"OTHER"}, true, {}},
        {"nothing installed", both, {}, true, {}},
        {"empty installed id", both, {""}, true, {}},
        {"ids compared byte for byte", both, {"qor"}, true, {}},
        {"capital root", "<Updates>" + manifestEntry("QOR", "X64") + "</Updates>", {"QOR"}, false, {}},
        {"no root", "", {"QOR"}, false, {}},
        {"not XML", "<updates><update", {"QOR"}, false, {}},
        {"other children and nesting ignored",
         "<updates><!-- c -->text<other id=\"QOR\"/><group>" + manifestEntry("QOR", "X64") + "</group>" +
             manifestEntry("QOR", "X64", "Second") + "</updates>",
         {"QOR"},
         true,
         {"QOR/Second"}},
        {"missing filename",
         "<updates><update id=\"QOR\" displayName=\"Qor\" refFile=\"KydViewer\" version=\"2.4.4380.1\" "
         "platform=\"X64\" sha256=\"" +
             kManifestHash + "\"/></updates>",
         {"QOR"},
         true,
         {}},
        {"lower-case platform", "<updates>" + manifestEntry("QOR", "x64") + "</updates>", {"QOR"}, true, {}},
        {"no hash", "<updates>" + manifestEntry("QOR", "X64", "Qor", "") + "</updates>", {"QOR"}, true, {}},
        {"short hash", "<updates>" + manifestEntry("QOR", "X64", "Qor", "abc") + "</updates>", {"QOR"}, true, {}},
        {"sizes that are not a stated installer's",
         "<updates>" + manifestEntry("QOR", "X64", "None", kManifestHash, "") +
             manifestEntry("QOR", "X64", "Zero", kManifestHash, "0") +
             manifestEntry("QOR", "X64", "Negative", kManifestHash, "-5") +
             manifestEntry("QOR", "X64", "Text", kManifestHash, "12k") +
             manifestEntry("QOR", "X64", "Huge", kManifestHash, "4294967297") +
             manifestEntry("QOR", "X64", "Largest", kManifestHash, "4294967296") + "</updates>",
         {"QOR"},
         true,
         {"QOR/Largest"}},
        {"names that are not plain file names",
         "<updates>" + manifestEntry("QOR", "X64", "../evil") + manifestEntry("QOR", "X64", ".hidden") +
             manifestEntry("QOR", "X64", "") + manifestEntry("QOR", "X64", "a/b") +
             manifestEntry("QOR", "X64", "Qor 2.4_x-64") + "</updates>",
         {"QOR"},
         true,
         {"QOR/Qor 2.4_x-64"}},
        {"external entity not read",
         "<!DOCTYPE updates [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><updates>" +
             manifestEntry("QOR", "X64", "&e;") + "</updates>",
         {"QOR"},
         false,
         {}},
    };
    for (const Row& row : rows) {
        bool readable = false;
        EXPECT_EQ(manifestKeptIds(row.text, row.installed, &readable), row.kept) << "case " << row.name;
        EXPECT_EQ(readable, row.readable) << "case " << row.name;
    }
}

TEST(UpdateManifest, OnlyASignatureOfTheInstalledKeyIsAccepted)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(oxUpdaterTest::makeSigningKey(folder.path(), "update-key"));
    ASSERT_TRUE(oxUpdaterTest::makeSigningKey(folder.path(), "other"));
    const QByteArray manifest = "<updates/>\n";
    const QString manifestPath = folder.filePath("version.xml");
    ASSERT_TRUE(oxUpdaterTest::writeFile(manifestPath, manifest));
    const QByteArray good = oxUpdaterTest::signFile(folder.path(), "update-key", manifestPath);
    const QByteArray foreign = oxUpdaterTest::signFile(folder.path(), "other", manifestPath);
    ASSERT_EQ(good.size(), 64);
    const std::string key = folder.filePath("update-key.pem").toStdString();
    const std::string text = manifest.toStdString();

    EXPECT_TRUE(ox::verifyManifestSignature(text, good.toStdString(), key));
    EXPECT_FALSE(ox::verifyManifestSignature(text + " ", good.toStdString(), key)) << "tampered text";
    QByteArray flipped = good;
    flipped[5] = char(flipped[5] ^ 1);
    EXPECT_FALSE(ox::verifyManifestSignature(text, flipped.toStdString(), key)) << "tampered signature";
    EXPECT_FALSE(ox::verifyManifestSignature(text, foreign.toStdString(), key)) << "another key";
    EXPECT_FALSE(ox::verifyManifestSignature(text, "", key)) << "no signature";
    EXPECT_FALSE(ox::verifyManifestSignature(text, good.toStdString(), folder.filePath("none.pem").toStdString()))
        << "no key";
}

TEST(FourPartVersion, ReadsBothFormsAndComparesComponentByComponent)
{
    struct Row {
        const char* text;
        const char* normal;
    };
    const Row forms[] = {{"2.4.4380.1", "2.4.4380.1"},
                         {"2.4.4380.0 2020-3", "2.4.4380.0"},
                         {"2, 4, 4380, 0", "2.4.4380.0"},
                         {"0, 0, 0, 0", "0.0.0.0"},
                         {"2,4,4380,0", "2.0.0.0"},
                         {"", "0.0.0.0"},
                         {"x.1.y.2", "0.1.0.2"},
                         {"-1.2", "-1.2.0.0"},
                         {"99999999999.1.1.1", "2147483647.1.1.1"}};
    for (const Row& row : forms)
        EXPECT_EQ(ox::FourPartVersion::parse(row.text).normalForm(), row.normal) << "text " << row.text;

    struct Order {
        const char* newer;
        const char* older;
    };
    const Order orders[] = {{"2.4.4380.1", "2, 4, 4380, 0"},
                            {"2.10.0.0", "2.9.9999.9"},
                            {"3.0.0.0", "2.99.99.99"},
                            {"2.4.4381.0 2021-1", "2.4.4380.9"}};
    for (const Order& row : orders) {
        EXPECT_GT(ox::FourPartVersion::parse(row.newer), ox::FourPartVersion::parse(row.older)) << row.newer;
        EXPECT_FALSE(ox::FourPartVersion::parse(row.older) > ox::FourPartVersion::parse(row.newer)) << row.older;
    }
    EXPECT_EQ(ox::FourPartVersion::parse("2.4.4380.0"), ox::FourPartVersion::parse("2, 4, 4380, 0"));
}

TEST(FourPartVersion, TheInstalledVersionComesFromTheReferenceFile)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    QDir(prefix.path()).mkpath("lib");
    QDir(prefix.path()).mkpath("bin/Folder");
    ASSERT_TRUE(oxUpdaterTest::writeFile(prefix.filePath("lib/libKydViewer.so"),
                                         QByteArray("\x7f"
                                                    "ELF\0\0FileVersion=2.4.4380.0\0rest",
                                                    32)));
    ASSERT_TRUE(oxUpdaterTest::writeFile(prefix.filePath("bin/3DTrelkQor"), "#!\n# FileVersion=2.5.0.0\n"));
    ASSERT_TRUE(oxUpdaterTest::writeFile(prefix.filePath("bin/Plain"), "no marker"));
    const std::string root = prefix.path().toStdString() + "/";

    struct Row {
        const char* name;
        const char* refFile;
        const char* offered;
        bool newer;
        const char* installed; // empty: not looked up
    };
    const Row rows[] = {
        {"library newer", "KydViewer", "2.4.4380.1", true, "2.4.4380.0"},
        {"library equal", "KydViewer", "2, 4, 4380, 0", false, "2.4.4380.0"},
        {"program older", "3DTrelkQor", "2.4.4380.0", false, "2.5.0.0"},
        {"no marker reads 0.0.0.0", "Plain", "0.0.0.1", true, "0.0.0.0"},
        {"missing", "Missing", "9.0.0.0", false, ""},
        {"a folder is no reference", "Folder", "9.0.0.0", false, ""},
        {"no path from the manifest", "../lib/libKydViewer.so", "9.0.0.0", false, ""},
    };
    for (const Row& row : rows) {
        ox::UpdateEntry entry;
        entry.refFile = row.refFile;
        entry.version = row.offered;
        EXPECT_EQ(ox::isNewerThanInstalled(entry, root), row.newer) << "case " << row.name;
        EXPECT_EQ(entry.installedVersion, row.installed) << "case " << row.name;
        if (*row.installed) {
            EXPECT_EQ(entry.version, ox::FourPartVersion::parse(row.offered).normalForm()) << "case " << row.name;
        }
    }
    EXPECT_EQ(ox::readFileVersion(prefix.filePath("bin/3DTrelkQor").toStdString()), "2.5.0.0");
    EXPECT_EQ(ox::readFileVersion(prefix.filePath("bin").toStdString()), "");
}

} // namespace
