#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/kydAppEventListener.h"

#include <QtCore/QObject>

#include <array>
#include <cstddef>

class QSplitter;

namespace kyd {

class IllustrationViewWidget;
class ToolBarWidget;
class ViewerApp;
class kydAction;

// The illustrate mode of the main window: the File menu's document actions,
// the list of views at the top of the side panel, and under the scene tree
// the tool bar with the tools' panels. Actions and the list work only while
// the application is idle: asking to save a modified project in the middle
// of a load would offer a save that cannot start. Made by the document
// controller last among its workflows, deleted while the main window and the
// action manager still exist. GUI thread only.
class KYD_VIEWER_API IllustrateWorkFlow : public QObject, public kydAppEventListener {
    Q_OBJECT
public:
    static constexpr size_t kActionCount = 8;
    // The width every tool panel fits in, and the tool panels' share of the
    // column's height in percent (the tree has the rest).
    static constexpr int kToolPanelWidth = 370;
    static constexpr int kToolPanelShare = 62;

    // Registers itself for application events; the controller must outlive it.
    explicit IllustrateWorkFlow(ViewerApp* controller);
    ~IllustrateWorkFlow() override;

    void onAppEvent(kydAppEvent event) override;

    // In creation order: New, Open, Import, MetadataEnrichment, Export, Save,
    // PanelVisibilityAction, Save as. Owned, also one whose name the action
    // manager refused.
    const std::array<kydAction*, kActionCount>& getActions() const { return mActions; }
    ToolBarWidget* getToolBar() const { return mToolBar; }
    IllustrationViewWidget* getViewList() const { return mViewList; }
    QSplitter* getSplitter() const { return mSplitter; }
    void setViewListEnabled(bool enabled);

public slots:
    // Every export module's Save-as flow, only while the application is idle.
    void exportDocument();
    // Shows the main window's side panel when hidden and hides it when shown.
    void onPanelAction();

private:
    void createActions();
    void createWidgets();

    ViewerApp* mController = nullptr;
    std::array<kydAction*, kActionCount> mActions{};
    ToolBarWidget* mToolBar = nullptr;
    IllustrationViewWidget* mViewList = nullptr;
    QSplitter* mSplitter = nullptr;
};

} // namespace kyd
