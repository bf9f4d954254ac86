#pragma once

#include <QtCore/QByteArray>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class QString;
struct _XDisplay;

namespace kyd::detail {

// The GL driver's first start in a process (its libraries loaded and
// relocated, its shader compiler set up, its screen built for the display)
// cost the GUI thread some fifty milliseconds at its first window, the
// splash, while the other processors idled. A thread of its own asks the
// driver for the display's configurations on Qt's own connection while the
// start does other work: the GUI thread's first window then finds the driver
// loaded and its screen built, or waits in the driver for the rest of that
// work instead of doing it again. The result is the one the GUI thread's own
// first query would have given. The shader compiler's code that the load
// brought in is given back: the first programs fault back what they run.
class kydGraphicsDriverWarmUp {
public:
    enum class Outcome {
        Running,  // still at work
        NoServer, // no connection to work on
        NoGlx,    // the server or the client library offers no GLX
        Warmed,   // the driver answered for the display's screen
    };

    // True where Qt draws its windows through GLX: the X11 platform with its
    // default GL integration or the GLX one asked for by name. Elsewhere the
    // work would load a driver Qt never uses.
    static bool QtDrawsWithGlx(const QString& platformName, const QByteArray& glIntegration);
    // On the application's own X connection where Qt draws through GLX;
    // nothing elsewhere (another platform, Qt's offscreen one in tests).
    static std::unique_ptr<kydGraphicsDriverWarmUp> StartForApplication();

    // The connection outlives this object, which waits for its thread.
    explicit kydGraphicsDriverWarmUp(_XDisplay* display);
    ~kydGraphicsDriverWarmUp();
    kydGraphicsDriverWarmUp(const kydGraphicsDriverWarmUp&) = delete;
    kydGraphicsDriverWarmUp& operator=(const kydGraphicsDriverWarmUp&) = delete;

    [[nodiscard]] Outcome waitForOutcome();

private:
    void run(_XDisplay* display);

    std::mutex mMutex;
    std::condition_variable mDone;
    Outcome mOutcome = Outcome::Running;
    std::thread mThread;
};

} // namespace kyd::detail
