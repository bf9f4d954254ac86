#include "viewer/idcard/IdCardTool.h"

#include "viewer/idcard/IdCardWidget.h"
#include "viewer/idcard/MetadataItem.h"
#include "viewer/illustrate/IllustrateToolType.h"
#include "viewer/illustrate/ToolBarWidget.h"
#include "viewer/mainwindow/MainWidget.h"
#include "viewer/shell/IllustrateWorkFlow.h"
#include "viewer/shell/ViewerApp.h"
#include "viewer/tags/TagEditor.h"

#include "ui_IdCardTool.h"

#include <algorithm>

#include "kernel/analysis/kydSceneGraphAnalyzer.h"
#include "kernel/application/kydAction.h"
#include "kernel/application/kydActionManager.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/navigation/KydNavigationManager.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/search/AttributesDictionary.h"
#include "kernel/selection/oxDMSelection.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QLineEdit>

namespace kyd {

IdCardTool::IdCardTool(oxDMIApplication* application)
    : QWidget(nullptr), IllustrateToolInterface(application, this), mForm(std::make_unique<Ui::IdCardTool>())
{
    hide();
    mForm->setupUi(this);
    const QStringList hint{QStringLiteral("textHint"), QStringLiteral("textItalic")};
    mForm->emptyInstanceLabel->setProperty("class", hint);
    mForm->emptyComponentLabel->setProperty("class", hint);

    mForm->tagFrame->setApplication(application);
    oxDMSelection* selection = &application->editSelection();
    connect(selection, &oxDMSelection::changed, mForm->tagFrame, &TagEditor::onSelectionChanged);
    connect(application, &oxDMIApplication::activeIllustrateChanged, mForm->tagFrame,
            &TagEditor::onIllustrateDataChanged);
    connect(selection, &oxDMSelection::changed, this, &IdCardTool::onSelectionChanged);
    if (oxDMManager* manager = application->getDMManager()) {
        connect(manager, &oxDMManager::instanceNamingPolicyChanged, this, &IdCardTool::onSelectionChanged);
        connect(&manager->getAttributesDictionary(), &AttributesDictionary::attributeDictionaryChanged, this,
                &IdCardTool::onSelectionChanged);
    }
    mHeldStats = new QTimer(this);
    mHeldStats->setSingleShot(true);
    mHeldStats->setInterval(kStatsRetryMs);
    connect(mHeldStats, &QTimer::timeout, this, &IdCardTool::updateStatsLabel);
    if (oxDMRenderer* renderer = application->getDMRenderer())
        connect(&renderer->getSceneGraphAnalyzer(), &kydSceneGraphAnalyzer::sceneStatsChanged, this,
                &IdCardTool::updateStatsLabel, Qt::QueuedConnection);
    updateStatsLabel();
    clearCard();
}

// The titles' 70 pixels suit the design's narrow face; with a wider one the
// column grows to the widest title so that the three rows stay aligned. The
// card never scrolls sideways, so it asks its panel for the width its
// statistics need (room for a vertical scroll bar included) rather than cut
// their last words.
void IdCardTool::fitStatistics()
{
    QLabel* const titles[] = {mForm->label_9, mForm->label_18, mForm->label_23};
    mForm->widget->ensurePolished();
    int width = 70;
    for (QLabel* title : titles)
        width = std::max(width, title->fontMetrics().horizontalAdvance(title->text()) + 2 * title->margin());
    for (QLabel* title : titles)
        title->setFixedWidth(width);
    // The widest row the scene's counts can give: as many of the widest digit
    // as the scene's counts have (displayed and selected counts never exceed
    // them) and the plural units. Measured so rather than from the texts on
    // show, the width changes only when a load changes the scene's digits,
    // not when a selection or a ghost changes a glyph and would shift the view.
    const auto textWidth = [](const QLabel* label, const QString& text) {
        return label->fontMetrics().horizontalAdvance(text) + 2 * label->margin() + 2 * label->frameWidth();
    };
    const auto countWidth = [&](const QLabel* count) {
        int digit = 0;
        for (char c = '0'; c <= '9'; ++c)
            digit = std::max(digit, count->fontMetrics().horizontalAdvance(QLatin1Char(c)));
        return digit * int(count->text().size()) + 2 * count->margin() + 2 * count->frameWidth();
    };
    const int spacing = std::max(0, mForm->widget_7->layout()->spacing());
    const int rows = width + countWidth(mForm->sceneObjCount) +
                     textWidth(mForm->objcount1, QCoreApplication::translate("", "objects")) +
                     textWidth(mForm->label_10, mForm->label_10->text()) + countWidth(mForm->sceneTriCount) +
                     textWidth(mForm->triangleCount1, QCoreApplication::translate("", "triangles")) + 5 * spacing;
    const int needed =
        mForm->widget_3->minimumWidth() + rows + mForm->scrollArea->verticalScrollBar()->sizeHint().width();
    if (needed == mForm->scrollArea->minimumWidth())
        return;
    mForm->scrollArea->setMinimumWidth(needed);
    // The panel's splitter reads the card's minimum through sizes cached on
    // the way up: each level drops its own so that the panel widens at once.
    for (QWidget* level = this; level && !level->isWindow(); level = level->parentWidget())
        level->updateGeometry();
}

void IdCardTool::showEvent(QShowEvent* event)
{
    fitStatistics();
    QWidget::showEvent(event);
}

IdCardTool::~IdCardTool() = default;

ToolBarWidget* IdCardTool::findToolBar() const
{
    auto* window = qobject_cast<MainWidget*>(mApplication->getMainWindow());
    ViewerApp* controller = window ? window->getController() : nullptr;
    IllustrateWorkFlow* workflow = controller ? controller->getIllustrateWorkFlow() : nullptr;
    return workflow ? workflow->getToolBar() : nullptr;
}

void IdCardTool::setDocked(bool docked)
{
    if (!docked || mDocked)
        return;
    mDocked = true;
    mForm->headerFrameDocked->show();
    mForm->headerFrameUndocked->hide();
    QWidget* window = mApplication->getMainWindow();
    if (IdCardWidget* container = window ? window->findChild<IdCardWidget*>() : nullptr)
        container->hide();
    ToolBarWidget* toolBar = findToolBar();
    if (toolBar)
        toolBar->setInformationTool(this);
    mForm->headerFrameDocked->layout()->addWidget(mForm->filterFrame);
    mForm->headerFrameDocked->layout()->addWidget(mForm->enrichButton);
    if (toolBar)
        toolBar->setActiveTool(IllustrateToolInformation);
    emit dockedChanged();
}

void IdCardTool::focusTagInput()
{
    QLineEdit* field = mForm->tagFrame->getAddTagEdit();
    field->show();
    field->setFocus();
}

void IdCardTool::clearCard()
{
    mForm->componentHeader->hide();
    mForm->instanceHeader->hide();
    mForm->tagFrame->hide();
    mComponentMetadata.clear();
    mInstanceMetadata.clear();
    resizeMetadataItems(0, mComponentItems, nullptr);
    resizeMetadataItems(0, mInstanceItems, nullptr);
}

void IdCardTool::resizeMetadataItems(size_t count, std::vector<MetadataItem*>& pool, QVBoxLayout* layout)
{
    while (pool.size() > count) {
        delete pool.front();
        pool.erase(pool.begin());
    }
    while (pool.size() < count) {
        auto* row = new MetadataItem(mForm->metatdataScroll);
        // Before the frame's "empty metadata" line, which stays last.
        layout->insertWidget(layout->count() - 1, row);
        pool.push_back(row);
    }
}

void IdCardTool::onSelectionChanged()
{
    const std::vector<oxDMInstanceId> ids = mApplication->getSelection().getInstances();
    clearCard();
    mForm->tagFrame->setVisible(!ids.empty());
    if (ids.size() != 1)
        return;
    if (oxDMManager* manager = mApplication->getDMManager())
        manager->getDatabase().getInstanceMetaData(ids.front(), mComponentMetadata, mInstanceMetadata, nullptr, nullptr,
                                                   nullptr);
    resizeMetadataItems(mComponentMetadata.size(), mComponentItems,
                        static_cast<QVBoxLayout*>(mForm->componentMetadaFrame->layout()));
    resizeMetadataItems(mInstanceMetadata.size(), mInstanceItems,
                        static_cast<QVBoxLayout*>(mForm->instanceMetadataFrame->layout()));
    mForm->emptyComponentWidget->setVisible(mComponentMetadata.empty());
    mForm->emptyInstanceWidget->setVisible(mInstanceMetadata.empty());
    mForm->componentHeader->show();
    mForm->instanceHeader->show();
    on_filterLineEdit_textChanged(mForm->filterLineEdit->text());
}

void IdCardTool::filterItems(const ox::oxVariantMapImpl& map, std::vector<MetadataItem*>& pool, const QString& filter)
{
    size_t next = 0;
    for (const auto& [key, value] : map) {
        const QString name = QString::fromStdString(key);
        const QString text = QString::fromStdString(value.toString());
        if (!filter.isEmpty() && !name.contains(filter, Qt::CaseInsensitive) &&
            !text.contains(filter, Qt::CaseInsensitive))
            continue;
        if (next >= pool.size())
            break;
        MetadataItem* row = pool[next++];
        row->setTexts(name, text);
        row->show();
    }
    for (; next < pool.size(); ++next)
        pool[next]->hide();
}

void IdCardTool::on_filterLineEdit_textChanged(const QString&)
{
    const QString filter = mForm->filterLineEdit->text();
    filterItems(mInstanceMetadata, mInstanceItems, filter);
    filterItems(mComponentMetadata, mComponentItems, filter);
    setMetadataItemsMaximumWidth(width());
}

void IdCardTool::setMetadataItemsMaximumWidth(int width)
{
    const QMargins margins = mForm->instanceMetadataFrame->layout()->contentsMargins();
    const int rowWidth = width - mForm->instanceIconFrame->width() - margins.left() - margins.right() - 12;
    for (MetadataItem* row : mInstanceItems)
        row->setMaximumWidth(rowWidth);
    for (MetadataItem* row : mComponentItems)
        row->setMaximumWidth(rowWidth);
}

void IdCardTool::updateStatsLabel()
{
    // An animated camera move draws a frame at every turn of the event loop:
    // new counts, and above all the wider panel their digits may ask for,
    // would relayout the window and resize the 3D view between two of its
    // frames, whose targets are then made again at the new size. The counts
    // of a load arrive with its framing move's first frame; they are shown
    // once the camera has landed. A move that a disabled navigation leaves
    // standing draws nothing and holds nothing back.
    const KydNavigationManager* navigation = mApplication->getNavigationManager();
    if (navigation && navigation->isMoving() && navigation->isControllerEnabled()) {
        mHeldStats->start();
        return;
    }
    mHeldStats->stop();
    uint64_t counts[6] = {0, 0, 0, 0, 0, 0};
    if (oxDMRenderer* renderer = mApplication->getDMRenderer())
        renderer->getSceneGraphAnalyzer().getSceneStats(counts[0], counts[1], counts[2], counts[3], counts[4],
                                                        counts[5], false);
    QLabel* values[6] = {mForm->sceneObjCount, mForm->displayedObjCount, mForm->selectedObjCount,
                         mForm->sceneTriCount, mForm->displayedTriCount, mForm->selectedTriCount};
    QLabel* units[6] = {mForm->objcount1,      mForm->objcount2,      mForm->objcount3,
                        mForm->triangleCount1, mForm->triangleCount2, mForm->triangleCount3};
    for (int i = 0; i < 6; ++i) {
        values[i]->setText(QString::number(counts[i]));
        const bool objects = i < 3;
        const char* word = counts[i] < 2 ? (objects ? "object" : "triangle") : (objects ? "objects" : "triangles");
        units[i]->setText(QCoreApplication::translate("", word));
    }
    if (isVisible())
        fitStatistics();
}

void IdCardTool::on_enrichButton_clicked()
{
    if (kydActionManager* actions = mApplication->getActionManager())
        if (kydAction* action = actions->getActionByName(QStringLiteral("MetadataEnrichment")))
            action->trigger();
}

void IdCardTool::on_closeButton_clicked()
{
    emit closeWidget();
}

void IdCardTool::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    setMetadataItemsMaximumWidth(width());
}

void IdCardTool::contextMenuEvent(QContextMenuEvent*)
{}

} // namespace kyd
