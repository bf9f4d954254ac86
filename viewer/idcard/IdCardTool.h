#pragma once

#include "viewer/KydViewerApi.h"
#include "viewer/illustrate/IllustrateToolInterface.h"

#include "system/oxVariant.h"

#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

class QTimer;
class QVBoxLayout;

namespace Ui {
class IdCardTool;
}

namespace kyd {

class MetadataItem;
class ToolBarWidget;

// The "Information" tool: scene statistics, the tags of the selection and,
// for one selected instance, its own and its component's metadata as rows
// that the filter box narrows. Rows are pooled: a refresh sizes each pool to
// its map and the filter reuses them in order. Docked once into the
// illustrate tool bar at start-up. GUI thread only.
class KYD_VIEWER_API IdCardTool : public QWidget, public IllustrateToolInterface {
    Q_OBJECT
public:
    // The application is not owned and must outlive the card.
    explicit IdCardTool(oxDMIApplication* application);
    ~IdCardTool() override;

    // Docking happens once; later calls do nothing.
    void setDocked(bool docked);
    bool isDocked() const { return mDocked; }
    void focusTagInput();
    void clearCard();

    const std::vector<MetadataItem*>& getInstanceItems() const { return mInstanceItems; }
    const std::vector<MetadataItem*>& getComponentItems() const { return mComponentItems; }
    Ui::IdCardTool& form() const { return *mForm; }

    // How often held statistics look again whether the camera has stopped.
    static constexpr int kStatsRetryMs = 50;

signals:
    void dockedChanged();
    void closeWidget();

public slots:
    void on_closeButton_clicked();
    void on_filterLineEdit_textChanged(const QString& text);
    void on_enrichButton_clicked();
    void onSelectionChanged();
    void updateStatsLabel();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void fitStatistics();
    ToolBarWidget* findToolBar() const;
    void resizeMetadataItems(size_t count, std::vector<MetadataItem*>& pool, QVBoxLayout* layout);
    void filterItems(const ox::oxVariantMapImpl& map, std::vector<MetadataItem*>& pool, const QString& filter);
    void setMetadataItemsMaximumWidth(int width);

    std::unique_ptr<Ui::IdCardTool> mForm;
    ox::oxVariantMapImpl mComponentMetadata;
    ox::oxVariantMapImpl mInstanceMetadata;
    // Children of the card; the pools only order them.
    std::vector<MetadataItem*> mComponentItems;
    std::vector<MetadataItem*> mInstanceItems;
    QTimer* mHeldStats = nullptr;
    bool mDocked = false;
};

} // namespace kyd
