#pragma once

#include "kernel/kydKernelApi.h"

#include "kernel/application/kydFrameUpdater.h"
#include "kernel/database/oxDMComponentId.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

namespace kyd {

// A handler of the GUI that loads and saves scenes of given formats; the
// application picks one by file extension and polls it once per frame while
// it works.
class KYD_KERNEL_API kydContentHandler : public kydFrameUpdater {
public:
    ~kydContentHandler() override;

    void onFrameUpdate() override;
    // Starts loading the files into the parent component; the load goes on
    // asynchronously.
    virtual void requestloadScenes(const QStringList& files, const oxDMComponentId& parent) = 0;
    virtual void saveScene(const QString& fileName);
    // Asked before the request of a load that replaces the model: true when
    // the handler empties the viewer itself, once the new model has been read,
    // so that a file it cannot read leaves the model and its unsaved work as
    // they were. False: the application empties the viewer first.
    virtual bool takeReplace();
    // Lower-case extensions without the dot.
    virtual const std::vector<QString>& getSupportedFormats() const = 0;
    // True only for the handler of project documents.
    virtual bool isTrelkContentHandler() const = 0;

protected:
    kydContentHandler();
};

} // namespace kyd
