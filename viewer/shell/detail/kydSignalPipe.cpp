#include "viewer/shell/detail/kydSignalPipe.h"

#include <QtCore/QSocketNotifier>

#include <csignal>
#include <iterator>
#include <utility>
#include <fcntl.h>
#include <unistd.h>

namespace kyd::detail {

namespace {

int gPipe[2] = {-1, -1};
// A closed terminal (SIGHUP) is a request to end as much as the others: by
// default it would end the viewer on the spot, with unsaved work lost.
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction gPrevious[std::size(kSignals)] {};
bool gCaught[std::size(kSignals)] = {};

void onSignal(int number)
{
    const unsigned char byte = static_cast<unsigned char>(number);
    // Nothing else is async-signal-safe here; a full pipe only loses a
    // repeated request.
    const ssize_t written = ::write(gPipe[1], &byte, 1);
    (void)written;
}

} // namespace

kydSignalPipe::kydSignalPipe()
{
    if (gPipe[0] >= 0 || ::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        // A signal the starter chose to ignore (nohup, a background job's
        // SIGINT) stays ignored.
        gCaught[i] = ::sigaction(kSignals[i], nullptr, &gPrevious[i]) == 0 && gPrevious[i].sa_handler != SIG_IGN &&
                     ::sigaction(kSignals[i], &action, nullptr) == 0;
    }
    mNotifier = std::make_unique<QSocketNotifier>(gPipe[0], QSocketNotifier::Read);
    connect(mNotifier.get(), &QSocketNotifier::activated, this, &kydSignalPipe::onReadable);
    mInstalled = true;
}

kydSignalPipe::~kydSignalPipe()
{
    if (!mInstalled)
        return;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        if (std::exchange(gCaught[i], false))
            ::sigaction(kSignals[i], &gPrevious[i], nullptr);
    mNotifier.reset();
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

void kydSignalPipe::onReadable()
{
    unsigned char byte = 0;
    while (::read(gPipe[0], &byte, 1) == 1)
        emit terminationRequested(int(byte));
}

} // namespace kyd::detail
