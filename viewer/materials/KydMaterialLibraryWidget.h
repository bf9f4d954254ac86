#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/materials/MaterialId.h"

#include "scenegraph/core/oxPointer.h"

#include <QtGui/QColor>
#include <QtWidgets/QDialog>

#include <memory>
#include <vector>

namespace ox {
class oxMaterialState;
class oxMovableObject;
class oxTextureState;
} // namespace ox

namespace kyd {

namespace detail {
struct MaterialLibraryWidgetForm;
}

class KydMaterialLibraryWidgetItem;
class oxDMIApplication;

// The modal dialog that edits one view material: name, colour and type (one
// of the library materials). Every change is previewed on the material at
// once without undo; OK commits the edit as one undo step, CANCEL and the
// close button put the material back exactly as it was loaded. Built once
// by the material editor and reused. GUI thread only.
class KYD_VIEWER_API KydMaterialLibraryWidget : public QDialog {
    Q_OBJECT
public:
    KydMaterialLibraryWidget(oxDMIApplication* application, QWidget* parent = nullptr,
                             Qt::WindowFlags flags = {});
    ~KydMaterialLibraryWidget() override;

    // Builds the library items and registers the library's identifiers as
    // material types.
    void initializeLibrary();
    // Loads a material; the caller then runs exec(). Loading the material
    // being edited again keeps the definition kept the first time.
    void setMaterialId(MaterialId id);

    MaterialId getEditedMaterialId() const { return mEditedId; }
    int getSelectedItem() const { return mSelectedItem; }
    const std::vector<KydMaterialLibraryWidgetItem*>& getItems() const { return mItems; }
    QColor getColor() const { return mColor; }
    QString getTitle() const;
    QWidget* nameLineEdit() const;
    QWidget* colorButton() const;
    QWidget* okButton() const;
    QWidget* cancelButton() const;
    QWidget* closeButton() const;

public slots:
    void on_okButton_clicked();
    void onFinished(int result);
    void on_colorButton_clicked();
    void on_closeButton_clicked();
    void on_cancelButton_clicked();
    void setLibraryItemSelected(int index);
    void on_nameLineEdit_textChanged(const QString& text);
    void on_nameLineEdit_returnPressed();
    void refreshColorButton();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setLibraryItemSelectedInternal(int index, bool modified);
    void setColorInternal(const QColor& color, bool modified);
    void setModified(bool modified, bool apply);
    void setNameLineEditValue(const QString& name);
    // The edited definition; false when it cannot be built.
    bool getShadingInfos(int& type, ox::oxPointer<ox::oxMaterialState>& material,
                         ox::oxPointer<ox::oxTextureState>& texture) const;
    void releaseKeptDefinition();
    // Back to the definition kept at load, without undo.
    void restoreKeptDefinition();
    void resetToIdle();

    std::unique_ptr<detail::MaterialLibraryWidgetForm> mForm;
    oxDMIApplication* mApplication;
    MaterialId mEditedId;
    std::vector<KydMaterialLibraryWidgetItem*> mItems;
    ox::oxPointer<ox::oxMaterialState> mKeptMaterial;
    ox::oxPointer<ox::oxTextureState> mKeptTexture;
    QString mKeptName;
    int mKeptType = -1;
    int mSelectedItem = -1;
    QColor mColor;
    // Whether the edit changed anything since the load: an untouched edit
    // commits nothing, even where rebuilding its definition would round the
    // colour.
    bool mTouched = false;
    std::unique_ptr<ox::oxMovableObject> mMovable;
};

} // namespace kyd
