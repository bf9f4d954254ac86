#pragma once

#include "viewer/KydViewerApi.h"

#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <memory>

namespace Ui {
class KydErrorGroupWidget;
}

namespace kyd {

// One titled group of the error box: an icon for its level and the items
// (typically file names) as an HTML list.
class KYD_VIEWER_API KydErrorGroupWidget : public QWidget {
    Q_OBJECT
public:
    // The item list stays below this many characters; later items are dropped.
    static constexpr int kItemListLimit = 0x3ff0;
    static constexpr int kNoLevel = 3;

    explicit KydErrorGroupWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~KydErrorGroupWidget() override;

    // Levels 0 information, 1 warning, 2 critical; any other shows no icon.
    void setTitle(const QString& title, int level);
    // The text is shown as it is, never interpreted as HTML.
    void appendItem(const QString& text);
    bool hasItems() const { return !mItems.isEmpty(); }
    void clearItems();
    void showItems();

    int getLevel() const { return mLevel; }
    QString getTitle() const;
    const QString& getItems() const { return mItems; }
    QString getShownHtml() const;
    // The resource of a level's icon, empty for no icon.
    static QString iconPath(int level);

private:
    std::unique_ptr<Ui::KydErrorGroupWidget> mForm;
    QString mItems;
    int mLevel = kNoLevel;
};

} // namespace kyd
