#pragma once

// The main window's tests: real windows on the X server that xvfb-run gives
// the test (the offscreen platform elsewhere), an application object that
// records what the window asks of it and answers the save question as the
// test chose, per-user settings in a fresh temporary folder, and a small
// model of boxes placed by code.

#include "kernel/tests/selection/kydSelectionFixture.h"

#include "kernel/document/kydContentHandler.h"
#include "kernel/materials/MaterialId.h"

#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <functional>
#include <utility>
#include <vector>

namespace kyd::test {

// Real windows when an X server is there.
inline void ensureWindowSystem()
{
    if (!QCoreApplication::instance() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    ensureQApplication();
}

// A fixture's first member: the application object's own start would
// otherwise choose the offscreen platform, whose 800 x 600 screen is smaller
// than the main window.
struct WindowSystem {
    WindowSystem() { ensureWindowSystem(); }
};

class RecordingApplication : public TestApplication {
public:
    RecordingApplication()
    {
        setManager(std::make_unique<SelectionManager>());
        renderer();
        createThreadPool();
        renderer().getModelRoot()->setMetadata(new RendererMetaData);
    }

    // What the save question answers.
    bool answerSave = false;
    bool answerCancel = false;
    // Whether a requested save starts.
    bool saveStarts = false;

    int questions = 0;
    int saves = 0;
    std::vector<std::pair<QStringList, bool>> loads;
    std::vector<bool> engineUpdates;
    std::vector<std::vector<oxDMInstanceId>> gotos;
    std::vector<std::pair<MaterialId, std::vector<oxDMInstanceId>>> appliedMaterials;

    void checkConfirmSave(bool& save, bool& cancelled) override
    {
        ++questions;
        save = answerSave;
        cancelled = answerCancel;
    }
    bool saveDocument() override
    {
        ++saves;
        return saveStarts;
    }
    void loadDocument(const QStringList& files, bool clear) override { loads.emplace_back(files, clear); }
    void setUpdateEngineEnabled(bool enabled) override { engineUpdates.push_back(enabled); }
    void gotoInstances(const std::vector<oxDMInstanceId>& ids, bool) override { gotos.push_back(ids); }
    bool actionApplyMaterial(MaterialId id, const std::vector<oxDMInstanceId>& ids) override
    {
        appliedMaterials.emplace_back(id, ids);
        return true;
    }
};

// Claims extensions so that the application lists them as model files.
class ExtensionHandler : public kydContentHandler {
public:
    explicit ExtensionHandler(std::vector<QString> formats) : mFormats(std::move(formats)) {}
    void cancelTreatment() override {}
    void requestloadScenes(const QStringList&, const oxDMComponentId&) override {}
    const std::vector<QString>& getSupportedFormats() const override { return mFormats; }
    bool isTrelkContentHandler() const override { return false; }

private:
    std::vector<QString> mFormats;
};

// A node for an instance, as a load leaves it: renderer metadata and bounds.
inline oxDMInstanceId addBox(RecordingApplication& application, oxDMInstanceId parent,
                             const Wm4::Vector3<float>& center, bool reachable = true)
{
    oxDMDatabase& database = application.manager().editDatabase();
    const oxDMComponentId component = database.createComponent(nullptr, false);
    ox::oxVariantMapImpl attributes;
    const oxDMInstanceId id = database.createInstance(component, "", attributes);
    EXPECT_TRUE(database.addChildInstanceToParent(id, parent));
    auto* node = new ox::oxNode;
    auto* metadata = new RendererMetaData;
    metadata->setInstanceId(id);
    node->setMetadata(metadata);
    ox::oxBoundingVolume bound;
    bound.setCenter(center);
    (void)bound.setBoxExtent(Wm4::Vector3<float>(1.0f, 1.0f, 1.0f));
    node->setWorldBound(bound);
    ox::oxNode* parentNode = parent.id
                                 ? static_cast<ox::oxNode*>(application.manager().getInstanceSpatial(parent))
                                 : application.renderer().getModelRoot();
    parentNode->attachChild(node);
    EXPECT_TRUE(static_cast<SelectionManager&>(application.manager()).registerInstance(node, id));
    if (!reachable)
        database.setReachableInstance(id, false);
    return id;
}

// Runs an action while a timer answers the popup menu that it opens with the
// entry `choose` picks from it, or a dismissal when it picks none. Returns
// whether a popup showed at all.
inline bool answerPopupWith(const std::function<void()>& action,
                            const std::function<QAction*(QMenu&)>& choose)
{
    bool shown = false;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        shown = true;
        if (QAction* entry = choose(*menu)) {
            menu->setActiveAction(entry);
            QTest::keyClick(menu, Qt::Key_Return);
            return;
        }
        menu->close();
    });
    timer.start();
    action();
    timer.stop();
    return shown;
}

// A window close that ends the application calls QCoreApplication::exit,
// which in Qt 5 leaves the thread's "quit now" flag set: every later nested
// event loop (a menu's, a dialog's, a test's own) would return at once.
// Running the application loop once clears it again.
inline void clearQuitRequest()
{
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// The same, choosing the entry with that data.
inline bool answerPopup(const std::function<void()>& action, const QVariant& choice = QVariant())
{
    return answerPopupWith(action, [&](QMenu& menu) -> QAction* {
        for (QAction* entry : menu.actions())
            if (choice.isValid() && entry->data() == choice)
                return entry;
        return nullptr;
    });
}

} // namespace kyd::test
