/*
 * Lets a test trigger the cut-plane actions and then undo or redo what they pushed.
 * UndoingApplication puts the commands on its stack, while CutPlaneTest owns the manager and the
 * actions and lends them to the renderer and the action manager. A plane comes either from the
 * create action, with its menu answered, or straight from the manager.
 */
#pragma once

// An application with a small model of boxes, an active view, the cut-plane
// manager the renderer hands out, a manipulator, an undo stack that runs
// every pushed command, and the registered cut-plane actions.

#include "kydGuiFixture.h"

#include "viewer/actions/CutPlaneActions.h"

#include "kernel/application/kydActionManager.h"
#include "kernel/cutplanes/CutPlaneManager.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/tools/GizmoManager.h"

#include <QtWidgets/QUndoStack>

#include "system/testsupport/oxTestFullStart.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kyd::test {

class UndoingApplication : public RecordingApplication {
public:
    UndoingApplication()
    {
        gui();
        addActiveView(1);
        setGizmoManager(new GizmoManager(this));
    }
    // QUndoStack::push takes ownership of the command and calls its redo at once, so the change is
    // already made when this returns.
    void pushCommand(QUndoCommand* command) override { stack.push(command); }
    void beginCommandMacro(const QString& text) override
    {
        // With macros off, three commands pushed between begin and end are three undo steps; with
        // macros on they are one. The flag must not change between the two calls, or they no
        // longer pair up.
        if (macros)
            stack.beginMacro(text);
    }
    void endCommandMacro() override
    {
        if (macros)
            stack.endMacro();
    }

    QUndoStack stack;
    // Whether macros group the pushed commands on the stack.
    bool macros = false;
};

class CutPlaneTest : public ox::test::oxTestFullStart {
protected:
    CutPlaneTest()
    {
        ensureWindowSystem();
        application = std::make_unique<UndoingApplication>();
        planes = std::make_unique<CutPlaneManager>(application.get());
        application->renderer().setCutPlaneManager(planes.get());
        add(new SnapCutPlaneAction(application.get()));
        add(new FlipCutPlaneAction(application.get()));
        add(new SetActiveCutPlaneAction(application.get()));
        add(new DeleteCutPlaneAction(application.get()));
        create = new CreateCutPlaneAction(application.get());
        add(create);
    }
    ~CutPlaneTest() override
    {
        // The commands go first, while the application, actions and planes they may refer to still
        // exist.
        application->stack.clear();
        // The fixture owns the actions, so the action manager has to let go of each before clear()
        // deletes it. The renderer's plain pointer to the manager is likewise reset before the
        // manager goes.
        for (const auto& action : actions)
            application->getActionManager()->removeAction(action.get());
        actions.clear();
        application->renderer().setCutPlaneManager(nullptr);
        planes.reset();
    }

    void add(kydAction* action)
    {
        // Owned before it is registered, so an action whose registration fails is still deleted.
        actions.emplace_back(action);
        EXPECT_TRUE(application->getActionManager()->addAction(action));
    }
    template <class Action>
    Action& action(const char* name)
    {
        // The name must belong to a registered action of the class asked for, as the cast gives
        // null for anything else.
        return *qobject_cast<Action*>(application->getActionManager()->getActionByName(QString::fromLatin1(name)));
    }

    oxDMInstanceId box(const Wm4::Vector3<float>& center) { return addBox(*application, oxDMInstanceId(), center); }
    void select(const std::vector<oxDMInstanceId>& ids)
    {
        (void)application->editSelection().setSelectionInstances(ids, Qt::NoModifier, false, false);
        ASSERT_EQ(application->getSelection().getInstances().size(), ids.size());
    }

    // Answers the kind menu with the entry of that kind, or closes it.
    CutPlaneId createPlane(const QVariant& kind = QVariant())
    {
        // Growth of the list tells a created plane from a closed menu: from 2 planes to 3, the
        // last one's id is returned; still 2, and the result is 0.
        const size_t before = planes->getCutPlaneObjects()->size();
        EXPECT_TRUE(answerPopup([&] { create->trigger(); }, kind));
        return planes->getCutPlaneObjects()->size() > before ? planes->getCutPlaneObjects()->back()->getId() : 0;
    }
    // A plane made directly, as the tool panels do.
    CutPlaneId makePlane(CutPlaneType kind, const Wm4::Matrix3<float>& orientation = Wm4::Matrix3<float>::IDENTITY)
    {
        const CutPlaneId id = planes->acquireNextCutPlaneId();
        // Planes made here share both vectors and differ only in id, kind and orientation.
        planes->createCutPlaneWithGivenId(id, Wm4::Vector3<float>(1, 2, 3), kind, orientation,
                                          Wm4::Vector3<float>(2, 2, 2));
        return id;
    }
    const CutPlaneObject& object(CutPlaneId id) const { return *planes->getCutPlaneObject(id); }

    std::unique_ptr<UndoingApplication> application;
    std::unique_ptr<CutPlaneManager> planes;
    std::vector<std::unique_ptr<kydAction>> actions;
    CreateCutPlaneAction* create = nullptr;
};

} // namespace kyd::test
