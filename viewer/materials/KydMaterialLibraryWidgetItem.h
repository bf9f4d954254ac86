#pragma once

#include "viewer/KydViewerApi.h"

#include <QtWidgets/QWidget>

#include <memory>

class QLabel;

namespace kyd {

class oxDMIApplication;

// One library material in the material edit dialog: its thumbnail and
// display name; a left click reports its index. Drawn as selected from its
// "selected" property.
class KYD_VIEWER_API KydMaterialLibraryWidgetItem : public QWidget {
    Q_OBJECT
public:
    KydMaterialLibraryWidgetItem(oxDMIApplication* application, QWidget* parent = nullptr,
                                 Qt::WindowFlags flags = {});
    ~KydMaterialLibraryWidgetItem() override;

    // Shows the library entry; asks for its thumbnail when none is drawn yet.
    void setLibraryIndex(int index);
    int getLibraryIndex() const { return mLibraryIndex; }
    void setLibraryName(const QString& name) { mLibraryName = name; }
    const QString& getLibraryName() const { return mLibraryName; }
    void setSelected(bool selected);
    bool isSelected() const;
    QLabel* getIconLabel() const { return mIcon; }
    QLabel* getNameLabel() const { return mName; }

signals:
    void itemSelected(int index);

public slots:
    void onMaterialThumbnailReady(uint id);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setupForm();

    oxDMIApplication* mApplication;
    QLabel* mIcon = nullptr;
    QLabel* mName = nullptr;
    int mAwaitedThumbnail = -1;
    int mLibraryIndex = -1;
    QString mLibraryName;
};

} // namespace kyd
