#pragma once

#include "viewer/KydViewerApi.h"

#include <QtWidgets/QWidget>

#include <memory>

class QLabel;

namespace Ui {
class MetadataItem;
}

namespace kyd {

// One name/value row of the identity card. Both labels keep their full text
// in the property "raw" and show it elided to the row: the value may take
// what it needs up to 60 % of the row, the name the rest, and an elided
// label carries its text as tool tip.
class KYD_VIEWER_API MetadataItem : public QWidget {
    Q_OBJECT
public:
    // Longest text a row or tool tip shows: measuring and drawing megabytes
    // of one value would stall the card.
    static constexpr int kMaxShownCharacters = 4096;

    explicit MetadataItem(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~MetadataItem() override;

    void setTexts(const QString& name, const QString& value);
    void updateElidedTexts();

    QLabel* getNameLabel() const;
    QLabel* getValueLabel() const;

    // Shows the label's "raw" text within maximum pixels; the width used.
    static int elideLabelToWidth(QLabel* label, int maximum);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<Ui::MetadataItem> mForm;
};

} // namespace kyd
