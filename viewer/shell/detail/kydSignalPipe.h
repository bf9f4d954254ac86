#pragma once

#include <QtCore/QObject>

#include <memory>

class QSocketNotifier;

namespace kyd::detail {

// SIGTERM, SIGINT and SIGHUP written by the handler into a pipe and read on the GUI
// thread, where they may touch widgets: the handler itself only writes one
// byte. One instance per process at a time.
class kydSignalPipe : public QObject {
    Q_OBJECT
public:
    kydSignalPipe();
    ~kydSignalPipe() override;

    bool isInstalled() const { return mInstalled; }

signals:
    void terminationRequested(int signalNumber);

private:
    void onReadable();

    std::unique_ptr<QSocketNotifier> mNotifier;
    bool mInstalled = false;
};

} // namespace kyd::detail
