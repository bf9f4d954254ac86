/*
 * Checks that the number fields of the import, export and general pages read typed text strictly:
 * a number is taken whole or refused with a reason, and a refusal leaves the old value in place.
 * The fixture puts the three pages into one active window, so the fields can be found by object
 * name and typed into with simulated keys. One test checks the type of the fields; the other types
 * numbers under German and English locales and compares value and refusal text.
 */
#include "controlcenter/panels/KydExportSettingsPanel.h"
#include "controlcenter/panels/KydGeneralSettingsPanel.h"
#include "controlcenter/panels/KydImportSettingsPanel.h"
#include "controlcenter/settings/KydSettingsRegistry.h"
#include "controlcenter/testsupport/kydTestControlCenterApplication.h"
#include "controlcenter/testsupport/kydTestPanels.h"
#include "controlcenter/testsupport/kydTestSettingsFolder.h"

#include "glview/widgets/oxNumberField.h"

#include <QtCore/QLocale>
#include <QtTest/QTest>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace kyd {
namespace {

// The import, export and general pages side by side in one shown window.
class GLSettingsNumberFields : public ::testing::Test {
protected:
    void SetUp() override
    {
        KydSettingsRegistry::InitDefaultSettingsValues();
        QString error;
        ASSERT_TRUE(KydSettingsRegistry::EnsureSettings(mApplication.getSettings(), error));
        QSettings& settings = mApplication.getSettings();
        auto* layout = new QVBoxLayout(&mWindow);
        // The casts give the braced list one element type, without which the loop could not deduce
        // it. Adding a page to the layout makes it a child of mWindow, which then owns it.
        for (KydSettingsPanel* page :
             {static_cast<KydSettingsPanel*>(new KydImportSettingsPanel(&mApplication, settings)),
              static_cast<KydSettingsPanel*>(new KydExportSettingsPanel(true, &mApplication, settings)),
              static_cast<KydSettingsPanel*>(new KydGeneralSettingsPanel(&mApplication, settings))}) {
            layout->addWidget(page);
            page->initializeWidget();
        }
        mWindow.show();
        mWindow.activateWindow();
        // Simulated typing depends on the keyboard focus, and that needs an active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&mWindow));
    }
    void TearDown() override { KydSettingsRegistry::ClearSettings(); }

    // The defaults' folders are made inside it, not in the user's home.
    test::TestSettingsFolder mFolders;
    test::ControlCenterApplication mApplication{false};
    // Declared last and so destroyed first: the pages inside it refer to the application and its
    // settings.
    QWidget mWindow;
};

TEST_F(GLSettingsNumberFields, EveryFieldOfThePagesIsTheProgramsNumberField)
{
    // Searching for the common base class finds whole-number and decimal fields alike, at any
    // depth. The check for an empty list keeps the loop from passing without having looked at a
    // field.
    const QList<QAbstractSpinBox*> fields = mWindow.findChildren<QAbstractSpinBox*>();
    EXPECT_FALSE(fields.isEmpty());
    for (const QAbstractSpinBox* field : fields)
        EXPECT_NE(dynamic_cast<const ox::oxNumberField*>(field), nullptr)
            << field->objectName().toStdString() << " reads numbers as the stock field";
}

// The stock fields read "0,05" as 5 mm of chordal sag in English, "1,5" as
// 15 triangles and "1e3" as 13 % in German.
TEST_F(GLSettingsNumberFields, TypedNumbersAreTakenWholeOrRefused)
{
    // The comma is the decimal sign in German and the group separator in English, so the same
    // "0,05" is 0.05 in one and refused in the other.
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    struct Row {
        const char* field;
        QLocale locale;
        const char* typed;
        double taken;       // when no reason
        const char* reason; // the refusal, or null when taken
    };
    // Two kinds of refusal are told apart. German "1,5" is a valid number but not a whole one,
    // while "abc" is no number in either sense. Exponents are accepted in whole-number fields too,
    // provided the result is whole: "2e3" gives 2000.
    const Row rows[] = {
        {"faceSagSpin", english, "0,05", 0, "0,05 is not a number"},
        {"faceSagSpin", german, "0,05", 0.05, nullptr},
        {"faceLengthSpin", english, "1e1", 10.0, nullptr},
        {"salientEdgeWidthSpinBox", english, "0,5", 0, "0,5 is not a number"},
        {"silhouetteEdgeWidthSpinBox", german, "0,5", 0.5, nullptr},
        {"simplifNoTrianglesSpinBox", german, "1,5", 0, "1,5 is not a whole number"},
        {"simplifNoTrianglesSpinBox", german, "2e3", 2000.0, nullptr},
        {"simplifRatioSpinBox", german, "12,5", 0, "12,5 is not a whole number"},
        {"simplifRatioSpinBox", german, "abc", 0, "abc is not a number"},
        {"maxTrianglesSpinBox", english, "2e6", 2e6, nullptr},
        {"nbDecimals_spinBox", german, "2,5", 0, "2,5 is not a whole number"},
    };
    for (const Row& row : rows) {
        auto* field = test::namedChild<QAbstractSpinBox>(&mWindow, row.field);
        ASSERT_NE(field, nullptr);
        // Reads either kind of field as a double. A field that is not a QDoubleSpinBox is taken to
        // be a QSpinBox without a check, so a row may name no other kind.
        const auto value = [field] {
            if (const auto* decimal = qobject_cast<const QDoubleSpinBox*>(field))
                return decimal->value();
            return double(static_cast<const QSpinBox*>(field)->value());
        };
        // The import page's fields are open once their explicit choice is.
        field->setEnabled(true);
        // Reading the typed text depends on the field's locale, so it is set before the first key.
        field->setLocale(row.locale);
        field->setFocus();
        const double before = value();
        // With the old text selected, the first key replaces it; otherwise the digits would be
        // inserted into it. Return then commits the entry.
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(row.typed));
        QTest::keyClick(field, Qt::Key_Return);
        const auto* number = dynamic_cast<const ox::oxNumberField*>(field);
        ASSERT_NE(number, nullptr) << row.field;
        if (row.reason) {
            EXPECT_EQ(number->getRefusal().toStdString(), row.reason) << "case " << row.field << " " << row.typed;
            // Compared exactly, because a refused entry must leave the very value that was there
            // before.
            EXPECT_EQ(value(), before) << "case " << row.field << " " << row.typed;
        } else {
            EXPECT_DOUBLE_EQ(value(), row.taken) << "case " << row.field << " " << row.typed;
            // faceSagSpin is refused in the first row and accepted in the second, so this also
            // shows that a good entry clears an earlier refusal.
            EXPECT_TRUE(number->getRefusal().isEmpty()) << "case " << row.field << " " << row.typed;
        }
    }
}

} // namespace
} // namespace kyd
