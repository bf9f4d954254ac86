#pragma once

namespace kyd {

// The viewer process's exit codes. Every start that ends on an error has its
// own code, so that the updater and scripts can tell a failed start from a
// clean end or from a second start that handed its files over.
enum KydExitCode : int {
    KydExitOk = 0,
    KydExitSettingsRefused = 10,
    KydExitModelFailed = 11,
    KydExitRendererFailed = 12,
    KydExitGuiFailed = 14,
    KydExit3DViewFailed = 15,
    KydExitGraphicsTooWeak = 17,
    // The main window's fatal error box was closed.
    KydExitFatalError = 20,
    // A frame found no engine to draw with.
    KydExitNoEngine = 21,
};

} // namespace kyd
