// Windows that stand on their own show their title in the task bar and the
// window list: a designer's placeholder or a stray typography there reads as
// an unfinished program.

#include "kydCutPlaneFixture.h"

#include "viewer/idcard/IdCardWidget.h"
#include "viewer/idcard/MetadataEnrichmentDialog.h"
#include "viewer/transformation/TransformationHistoryWidget.h"
#include "viewer/widgets/ErrorMessageBox.h"
#include "viewer/widgets/ShortcutWidget.h"

#include <functional>
#include <memory>

namespace kyd::test {
namespace {

class GuiWindowTitles : public CutPlaneTest {};

TEST_F(GuiWindowTitles, FramedWindowsNameWhatTheyShow)
{
    oxDMIApplication* app = application.get();
    const struct {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
        const char* title;
    } rows[] = {
        {"metadata enrichment", [app] { return std::make_unique<MetadataEnrichmentDialog>(app); },
         "Metadata enrichment"},
        {"file errors", [] { return std::make_unique<ErrorMessageBox>(); }, "3DTrelk - File errors"},
        {"history", [app] { return std::make_unique<TransformationHistoryWidget>(app); }, "Transformation history"},
        {"card", [app] { return std::make_unique<IdCardWidget>(app); }, "Information"},
        {"shortcuts", [app] { return std::make_unique<ShortcutWidget>(app); }, "Keyboard shortcuts"},
    };
    for (const auto& row : rows) {
        const std::unique_ptr<QWidget> window = row.make();
        EXPECT_EQ(window->windowTitle(), QString::fromUtf8(row.title)) << "case " << row.name;
    }
}

} // namespace
} // namespace kyd::test
