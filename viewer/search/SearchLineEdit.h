#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/search/kydSearchCompleter.h"

#include <QtCore/QPointer>
#include <QtWidgets/QLineEdit>

namespace kyd {

class SearchResults;

// The search field: drives the completer while the user types and inserts
// the completions it chooses; the arrows and Ctrl+A stay with the field.
class KYD_VIEWER_API SearchLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit SearchLineEdit(QWidget* parent = nullptr);

    // Rebinds the completer's choice and cancellation to this field.
    void setCompleter(kydSearchCompleter* completer);
    kydSearchCompleter* getCompleter() const { return mCompleter; }
    void setResultsWindow(SearchResults* results) { mResults = results; }

public slots:
    // Replaces the word at the cursor by the completion.
    void insertCompletion(const QString& completion);
    void onInsertionCancelled();

protected:
    bool event(QEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    // The engine's: it may go before the field.
    QPointer<kydSearchCompleter> mCompleter;
    SearchResults* mResults = nullptr;
};

} // namespace kyd
