#pragma once

#include "kernel/kydKernelApi.h"

#include "kernel/loading/kydLoadTask.h"

#include <QtCore/QStringList>
#include <QtWidgets/QMainWindow>

#include <vector>

class QDialog;
class QGraphicsView;

namespace kyd {

class kydResizeInterface;

// The main window as the kernel sees it: progress, messages, toasts and
// dialogs, the 3D view and the panels. The GUI's main window implements it.
class KYD_KERNEL_API kydGUIInterface : public QMainWindow {
    Q_OBJECT
public:
    ~kydGUIInterface() override;

    // False when the listener is already listed; not owned.
    bool registerResizeInterface(kydResizeInterface* listener);
    // Removes the first occurrence; false when absent.
    bool unregisterResizeInterface(kydResizeInterface* listener);
    // Every listener in registration order.
    void on3DResized(int width, int height);

    virtual void showFatalError(const QString& text) = 0;
    virtual void setLoadingVisible(bool visible, bool cancellable) = 0;
    virtual void addErrorMessage(const QString& title, int level, const QString& text) = 0;
    virtual void setProgress(float value) = 0;
    virtual void showErrorMessages() = 0;
    // Resolves the external references of a load (each task's resolvedPath,
    // empty when not found), asking the user when needed; formats: the
    // extensions the loader serves. True to load the resolved tasks, false
    // to load none of them.
    virtual bool showXRefDialog(std::vector<LoadTask>& tasks, const std::vector<QString>& formats) = 0;
    virtual QStringList getOpenFileNames(const QString& caption, const QString& folder, bool withProjects,
                                         bool several) = 0;
    virtual void setLeafIconVisible(bool visible) = 0;
    virtual void setDynamicLoadingState(bool processing) = 0;
    virtual void showToastMessage(const QString& text, const QString& buttonText, QObject* receiver,
                                  const char* slot, int durationMs, unsigned int priority, bool specialTheme) = 0;
    virtual void setPanelVisible(bool visible) = 0;
    virtual void setOrientationWidgetVisible(bool visible) = 0;
    virtual void setDragAndDropEnabled(bool enabled) = 0;
    virtual bool addErrorMessage(const QString& title, const QString& text) = 0;
    virtual bool showErrorMessagesAndClearStatus() = 0;
    virtual void setInterfaceLocked(bool locked) = 0;
    virtual void insertWidgetInView(int index, QWidget* widget) = 0;
    virtual QWidget* getControlCenter() = 0;
    virtual QDialog* getSettingsDialog() = 0;
    virtual void addWidgetInView(QWidget* widget, int kind) = 0;
    virtual void updateWindowTitle(const QString& projectName, bool modified) = 0;
    virtual QWidget* get3DView() = 0;
    virtual QGraphicsView* get3DGraphicsView() = 0;
    virtual QWidget* getPanel() = 0;
    virtual QWidget* getSearchBox() = 0;

protected:
    explicit kydGUIInterface(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

private:
    std::vector<kydResizeInterface*> mResizeListeners;
};

} // namespace kyd
