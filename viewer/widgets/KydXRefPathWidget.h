#pragma once

#include "viewer/KydViewerApi.h"

#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <memory>

namespace Ui {
class KydXRefPathWidget;
}

namespace kyd {

// One search folder of the external-reference dialog: the path, elided at
// the left to fit, with buttons to move it down or up or remove it. The id is
// the row's position in the dialog's list of search folders.
class KYD_VIEWER_API KydXRefPathWidget : public QWidget {
    Q_OBJECT
public:
    explicit KydXRefPathWidget(quint64 pathId, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~KydXRefPathWidget() override;

    void setPath(const QString& path);
    QString getPath() const;
    void setPathId(quint64 id) { mPathId = id; }
    quint64 getPathId() const { return mPathId; }
    // A folder that could not be indexed shows why it finds nothing.
    void setIsInitialized(bool initialized);
    void setButtonsVisible(bool visible);
    QString getShownText() const;

signals:
    void goUp(quint64 id);
    void goDown(quint64 id);
    void deletePath(quint64 id);

public slots:
    void setEnabled(bool enabled);
    void on_deleteButton_clicked();
    void on_upButton_clicked();
    void on_downButton_clicked();

protected:
    void elideText();
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<Ui::KydXRefPathWidget> mForm;
    quint64 mPathId = 0;
};

} // namespace kyd
