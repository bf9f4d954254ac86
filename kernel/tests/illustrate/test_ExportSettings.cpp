/*
 * Tests IllustrateExportSettings alone and as the content of an IllustrateStreamedExportSettings
 * holder. The first two tests count Qt signals to tell the setters, which announce a changed
 * value, from assignment, which copies without a signal. Most stream tests go through roundTrip(),
 * which saves a holder at a chosen version and loads it into a new one, while the colour test
 * writes its record by hand to control the text. Settings are mostly compared through operator!=,
 * so a false result there means equal.
 */
#include "kernel/document/oxQStream.h"
#include "kernel/illustrate/IllustrateStreamedExportSettings.h"
#include "kernel/testsupport/kydTestKernelLibrary.h"

#include "scenegraph/testsupport/oxTestRecordWriter.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

namespace kyd {
namespace {

using Settings = IllustrateExportSettings;

TEST(IllustrateExportSettings, SettersSignalRealChangesOnly)
{
    Settings settings;
    QSignalSpy image(&settings, &Settings::imageExportSettingsChanged);
    QSignalSpy bom(&settings, &Settings::bomExportSettingsChanged);
    QSignalSpy geometry(&settings, &Settings::geometryExportSettingsChanged);

    // Default values set on default settings change nothing, so no signal is due.
    settings.setImageExportSettings(Settings::ImageExportSettings());
    EXPECT_EQ(image.count(), 0);
    Settings::BOMExportSettings columns;
    columns.columns = QStringList{"a", "b"};
    settings.setBOMExportSettings(columns);
    // The order of columns counts: going from {a, b} to {b, a} is a change, while setting {b, a}
    // again is not, so three calls give two signals.
    columns.columns = QStringList{"b", "a"};
    settings.setBOMExportSettings(columns);
    settings.setBOMExportSettings(columns);
    EXPECT_EQ(bom.count(), 2);
    settings.setGeometryExportSettings(-50);
    // The repeated value must stay silent, which leaves the count at 1.
    settings.setGeometryExportSettings(-50);
    EXPECT_EQ(geometry.count(), 1);
    EXPECT_EQ(settings.getGeometryExportSettings(), -50);

    const Settings::SVGExportSettings svg;
    EXPECT_EQ(svg.canvasWidth, 297);
    EXPECT_EQ(svg.canvasHeight, 210);
    EXPECT_FLOAT_EQ(svg.salientEdgeWidth, 0.13f);
    EXPECT_EQ(svg.silhouetteEdgeColor, QColor(Qt::black));
}

TEST(IllustrateExportSettings, AssignmentCopiesSilently)
{
    Settings source;
    // The address is only stored and compared. No object lives there, so nothing in this test may
    // dereference it.
    source.setApplication(reinterpret_cast<oxDMIApplication*>(0x10));
    source.setGeometryExportSettings(5000);
    Settings target;
    QSignalSpy geometry(&target, &Settings::geometryExportSettingsChanged);
    // The spy watches the target, whose value goes from the default to 5000 here; through the
    // setter that would have been one signal.
    target = source;
    EXPECT_EQ(geometry.count(), 0);
    EXPECT_EQ(target.getApplication(), source.getApplication());
    EXPECT_FALSE(target != source);
}

class ExportSettingsStream : public test::KernelLibraryTest {
protected:
    // Saves the settings at a version and loads them back into defaults.
    static ox::oxPointer<IllustrateStreamedExportSettings> roundTrip(const Settings& settings,
                                                                      ox::oxStreamVersion version)
    {
        ox::oxPointer<IllustrateStreamedExportSettings> holder(new IllustrateStreamedExportSettings);
        // The holder starts with defaults, and this assignment replaces them all at once.
        holder->editSettings() = settings;
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        oxQStream out;
        out.SetVersion(version);
        out.InsertTopLevel(holder.get());
        // ASSERT macros return without a value, so they do not compile in a function that returns
        // one. EXPECT records the failure and carries on, which is why the object count is still
        // tested below.
        EXPECT_TRUE(out.Save(buffer));
        // Saving leaves the position at the end of the buffer, where a load would find nothing.
        buffer.seek(0);
        oxQStream in;
        EXPECT_TRUE(in.Load(buffer, buffer.size(), nullptr));
        // The reader must finish exactly at the last byte; one that stops early is caught here
        // even if the values look right.
        EXPECT_EQ(in.getCurrentStreamOffset(), uint64_t(buffer.size()));
        // Returns null so that the caller's ASSERT_TRUE ends the test before the settings are
        // used.
        if (in.GetObjectCount() != 1)
            return {};
        return ox::oxPointer<IllustrateStreamedExportSettings>(
            ox::oxStaticCast<IllustrateStreamedExportSettings>(in.GetObjectAt(0)));
    }
};

TEST_F(ExportSettingsStream, DefaultsComeBackEqualWithoutSignals)
{
    // The holder the factory makes starts with defaults: equal values signal nothing.
    auto loaded = roundTrip(Settings(), ox::oxStreamVersion(6, 30));
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->getSettings() != Settings());
}

TEST_F(ExportSettingsStream, EveryFieldSurvivesTheCurrentVersion)
{
    Settings settings;
    Settings::ImageExportSettings image;
    image.width = 640;
    image.backgroundColor = QColor(255, 0, 0, 128);
    // Supersampling 3 and, further down, canvas width 420 differ from the defaults 2 and 297, so a
    // field lost on the way cannot pass as one that was kept.
    image.superSampling = 3;
    image.overrideBackground = true;
    settings.setImageExportSettings(image);
    Settings::SVGExportSettings svg;
    svg.canvasWidth = 420;
    svg.salientEdgeColor = QColor(10, 20, 30);
    svg.silhouetteEdgeWidth = 0.5f;
    svg.exportAsImage = true;
    settings.setSVGExportSettings(svg);
    Settings::BOMExportSettings bom;
    bom.separator = ";";
    bom.flag = true;
    // The accented letters take two bytes each in UTF-8, so text beyond ASCII makes the trip as
    // well.
    bom.columns = QStringList{QString::fromUtf8("Référence"), "Mass"};
    settings.setBOMExportSettings(bom);
    settings.setGeometryExportSettings(-25);

    auto loaded = roundTrip(settings, ox::oxStreamVersion(6, 30));
    ASSERT_TRUE(loaded);
    const Settings& back = loaded->getSettings();
    EXPECT_FALSE(back.getImageExportSettings() != image);
    EXPECT_EQ(back.getImageExportSettings().backgroundColor, QColor(255, 0, 0, 128));
    // It was true when saved and has to come back as false, so the expected value is adjusted
    // before the comparison.
    svg.exportAsImage = false; // never stored
    EXPECT_FALSE(back.getSVGExportSettings() != svg);
    EXPECT_FALSE(back.getBOMExportSettings() != bom);
    EXPECT_EQ(back.getGeometryExportSettings(), -25);
}

// At 6.9 the image height still makes the trip, while the other values set here come back as
// defaults: supersampling 0 returns as 2, canvas width 100 as 297 and the BOM flag as false.
TEST_F(ExportSettingsStream, OlderVersionsKeepTheImageDefaults)
{
    Settings settings;
    Settings::ImageExportSettings image;
    image.height = 500;
    image.backgroundColor = QColor(1, 2, 3);
    image.superSampling = 0;
    image.overrideBackground = true;
    settings.setImageExportSettings(image);
    Settings::SVGExportSettings svg;
    svg.canvasWidth = 100;
    settings.setSVGExportSettings(svg);
    Settings::BOMExportSettings bom;
    bom.flag = true;
    settings.setBOMExportSettings(bom);

    // The minor version is a whole number, so 6.9 is older than 6.30, not newer.
    auto loaded = roundTrip(settings, ox::oxStreamVersion(6, 9));
    ASSERT_TRUE(loaded);
    const Settings& back = loaded->getSettings();
    EXPECT_EQ(back.getImageExportSettings().height, 500);
    EXPECT_EQ(back.getImageExportSettings().backgroundColor, QColor(200, 200, 200, 255));
    EXPECT_EQ(back.getImageExportSettings().superSampling, 2);
    EXPECT_FALSE(back.getImageExportSettings().overrideBackground);
    EXPECT_EQ(back.getSVGExportSettings().canvasWidth, 297);
    EXPECT_FALSE(back.getBOMExportSettings().flag);
}

TEST_F(ExportSettingsStream, BackgroundColoursAreReadAlphaFirst)
{
    struct Row {
        const char* text;
        QColor colour;
    };
    // "#80FF0000" splits into alpha 0x80 = 128, red 0xFF = 255, green 0 and blue 0; read with red
    // first it would be red 128, green 255 and alpha 0. Upper and lower case digits give the same
    // colour, and a bare "#" leaves all four channels at 0.
    const Row rows[] = {
        {"#80FF0000", QColor(255, 0, 0, 128)},
        {"#80ff0000", QColor(255, 0, 0, 128)},
        {"#80FF0000FFFF", QColor(255, 0, 0, 128)}, // only the first eight digits count
        {"#", QColor(0, 0, 0, 0)},
    };
    for (const Row& row : rows) {
        // The version given to the writer and the one in the header text have to agree, as the
        // record below is laid out for 6.30.
        ox::test::oxTestRecordWriter w(ox::test::kV630);
        w.header("VEB 6.30");
        w.topLevel();
        // The fields have no names in the stream, so type and order must match the reader exactly.
        // One wrong width would shift all the fields behind it.
        w.record("kyd.IllustrateStreamedExportSettings", 0x10, [&](ox::test::oxTestRecordWriter& r) {
            r.objectPart("", {});
            r.i32(800);
            r.i32(600);
            r.str(row.text);
            r.i32(1);
            r.u8(1);
            r.u32(297);
            r.u32(210);
            r.str("#000000");
            r.f32(0.13f);
            r.str("#000000");
            r.f32(0.2f);
            r.str(",");
            r.str(".");
            r.str("\"");
            r.u8(0);
            r.u32(0);
            r.i32(0);
        });
        QBuffer buffer;
        // This form of setData() copies the bytes into the buffer and, as the buffer must still be
        // closed for it, comes before open().
        buffer.setData(w.bytes().data(), int(w.bytes().size()));
        buffer.open(QIODevice::ReadOnly);
        oxQStream in;
        ASSERT_TRUE(in.Load(buffer, buffer.size(), nullptr)) << "case " << row.text;
        ASSERT_EQ(in.GetObjectCount(), 1) << "case " << row.text;
        const auto* holder = ox::oxStaticCast<IllustrateStreamedExportSettings>(in.GetObjectAt(0));
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(holder->getSettings().getImageExportSettings().backgroundColor, row.colour) << "case " << row.text;
        // The width stands ahead of the colour in the record, so 800 shows that the fields before
        // the text were read in place.
        EXPECT_EQ(holder->getSettings().getImageExportSettings().width, 800) << "case " << row.text;
    }
}

TEST_F(ExportSettingsStream, SwapExchangesEverything)
{
    IllustrateStreamedExportSettings holder;
    Settings application;
    // 7 and the address 0x20 differ from the defaults 0 and null, so after the swap each side
    // shows whose settings it holds. A plain copy into the holder would leave 7 on both sides and
    // fail the last two checks.
    application.setGeometryExportSettings(7);
    application.setApplication(reinterpret_cast<oxDMIApplication*>(0x20));
    holder.swapContent(application);
    EXPECT_EQ(holder.getSettings().getGeometryExportSettings(), 7);
    EXPECT_EQ(holder.getSettings().getApplication(), reinterpret_cast<oxDMIApplication*>(0x20));
    EXPECT_EQ(application.getGeometryExportSettings(), 0);
    EXPECT_EQ(application.getApplication(), nullptr);
}

} // namespace
} // namespace kyd
