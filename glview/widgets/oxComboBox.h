#pragma once

#include "glview/oxGlViewApi.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

class QPushButton;

namespace Ui {
class oxComboBoxPopup;
}

namespace ox {

// A combo box whose drop-down list is a styled popup of one checkable button
// per entry, 42 pixels high, placed so that the current entry lies over the
// combo box, and as wide as its widest entry needs (at least the box, at most
// the screen). The combo's own entries stay the source of truth; the popup
// follows them only through the operations below, which hide QComboBox's
// own: call them through this type.
class OX_GLVIEW_API oxComboBox : public QComboBox {
    Q_OBJECT
public:
    static constexpr int kItemHeight = 42;

    explicit oxComboBox(QWidget* parent = nullptr);
    ~oxComboBox() override;

    void addItem(const QString& text, const QVariant& userData = QVariant());
    void addItem(const QIcon& icon, const QString& text, const QVariant& userData = QVariant());
    void insertItems(int index, const QStringList& texts);
    // The button shows the new text from the next resize or popup on.
    void setItemText(int index, const QString& text);
    void removeItem(int index);
    void clearCombo();
    // Ascending by lower-cased text; the current text stays current (the last
    // of equal texts). Icons are not kept in the combo's own entries.
    void sort();
    // Style classes of one entry's button, applied when it is next polished.
    void addClass(int index, const QString& name);
    void removeClass(int index, const QString& name);

    void showPopup() override;
    void hidePopup() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    QPushButton* createItem(const QString& text);
    int popupWidth() const;
    int scrollBarWidth() const;

protected slots:
    void onItemClicked();
    void onCurrentIndexChanged(int index);

private:
    std::unique_ptr<Ui::oxComboBoxPopup> mForm;
    QWidget mPopup;
    std::vector<QPushButton*> mButtons;
};

} // namespace ox
