#include "viewer/widgets/KeyPressWatcher.h"

#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/selection/oxDMSelection.h"

#include "scenegraph/nodes/oxNode.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QWidget>

namespace kyd {

namespace {

// Instance states changed: the renderer's analyser reads the words again.
constexpr unsigned kInstanceStatesDirty = 0x1000000;

// The ghosted bit of each of the 16 instances of a word.
constexpr uint64_t kGhostedBits = 0x2222222222222222ull;
constexpr unsigned kInstancesPerWord = 16;

} // namespace

KeyPressWatcher::KeyPressWatcher(oxDMIApplication* application) : mApplication(application)
{
    QCoreApplication::instance()->installEventFilter(this);
    if (mApplication)
        (void)mApplication->registerAppEventListener(this);
}

KeyPressWatcher::~KeyPressWatcher()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
    if (mApplication)
        (void)mApplication->unregisterAppEventListener(this);
}

void KeyPressWatcher::onAppEvent(kydAppEvent event)
{
    if (event == kydAppEventLoading || event == kydAppEventLoadTakenOver)
        mAddedGhosting.clear();
}

bool KeyPressWatcher::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyPress && key->key() == Qt::Key_Escape && cancelActiveSearch()) {
        event->accept();
        return true;
    }
    if (key->key() != Qt::Key_Tab)
        return false;
    // Auto-repeated presses while the key is held keep the preview as it is.
    const bool wanted = !key->isAutoRepeat() && key->count() == 1 ? type == QEvent::KeyPress : mGhostPreview;
    setGhostPreview(wanted);
    event->accept();
    return true;
}

// The search box comes with the side panels, which build on the shared
// widgets: it is reached through its meta-object (an invokable
// isSearchActive() and the slot cancelSearch()), not through its class.
bool KeyPressWatcher::cancelActiveSearch()
{
    kydGUIInterface* gui = mApplication ? mApplication->getGUI() : nullptr;
    QWidget* box = gui ? gui->getSearchBox() : nullptr;
    if (!box)
        return false;
    const QMetaObject* meta = box->metaObject();
    if (meta->indexOfMethod("isSearchActive()") < 0 || meta->indexOfMethod("cancelSearch()") < 0)
        return false;
    bool active = false;
    if (!QMetaObject::invokeMethod(box, "isSearchActive", Qt::DirectConnection, Q_RETURN_ARG(bool, active)) || !active)
        return false;
    QMetaObject::invokeMethod(box, "cancelSearch", Qt::DirectConnection);
    return true;
}

void KeyPressWatcher::setGhostPreview(bool on)
{
    oxDMRenderer* renderer = mApplication->getDMRenderer();
    if (renderer && renderer->getVisibleSpace() != oxDMRenderer::NormalSpace)
        return;
    if (on == mGhostPreview)
        return;
    if (on) {
        if (renderer) {
            mSavedXRay = renderer->isXRayEnabled();
            renderer->setXRayEnabled(false);
        }
        mAddedGhosting.clear();
        if (!mApplication->getSelection().isEmpty()) {
            const std::vector<uint64_t>& words = mApplication->getInstanceState();
            mAddedGhosting.reserve(words.size());
            for (uint64_t word : words)
                mAddedGhosting.push_back(~word & kGhostedBits);
            mApplication->setAllInstanceState(oxDMIApplication::Ghosted);
        }
    } else {
        if (renderer)
            renderer->setXRayEnabled(mSavedXRay);
        removePreviewGhosting();
        if (ox::oxNode* root = renderer ? renderer->getModelRoot() : nullptr)
            root->setDirty(kInstanceStatesDirty, true, false);
    }
    mGhostPreview = on;
}

void KeyPressWatcher::onInstancesGhosted(const std::vector<oxDMInstanceId>& ids, bool ghosted)
{
    if (!mGhostPreview || mAddedGhosting.empty())
        return;
    std::vector<uint64_t>& words = mApplication->editInstanceState();
    for (const oxDMInstanceId& id : ids) {
        const std::size_t word = id.id / kInstancesPerWord;
        if (word >= mAddedGhosting.size() || word >= words.size())
            continue;
        const uint64_t bit = uint64_t(oxDMIApplication::Ghosted) << (4u * (id.id % kInstancesPerWord));
        if (ghosted) {
            mAddedGhosting[word] &= ~bit;
        } else {
            mAddedGhosting[word] |= bit;
            words[word] |= bit;
        }
    }
}

std::vector<oxDMInstanceId> KeyPressWatcher::getPreviewGhosted() const
{
    std::vector<oxDMInstanceId> ids;
    if (!mGhostPreview)
        return ids;
    for (std::size_t word = 0; word < mAddedGhosting.size(); ++word)
        for (unsigned slot = 0; mAddedGhosting[word] != 0 && slot < kInstancesPerWord; ++slot)
            if (mAddedGhosting[word] & (uint64_t(oxDMIApplication::Ghosted) << (4u * slot)))
                ids.emplace_back(uint32_t(word * kInstancesPerWord + slot));
    return ids;
}

// Writing the saved words back would undo, without an undo step, every hide
// or show made while Tab was held.
void KeyPressWatcher::removePreviewGhosting()
{
    std::vector<uint64_t>& words = mApplication->editInstanceState();
    // Fewer words than saved: the model was cleared meanwhile and the ids
    // mean nothing any more.
    if (words.size() >= mAddedGhosting.size()) {
        for (std::size_t i = 0; i < mAddedGhosting.size(); ++i)
            words[i] &= ~mAddedGhosting[i];
    }
    mAddedGhosting.clear();
}

} // namespace kyd
