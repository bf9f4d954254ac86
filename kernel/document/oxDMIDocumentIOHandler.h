#pragma once

#include "kernel/kydKernelApi.h"

#include <QtCore/QString>

namespace kyd {

// A document reader and writer that can be attached to the application.
class KYD_KERNEL_API oxDMIDocumentIOHandler {
public:
    oxDMIDocumentIOHandler() = default;
    oxDMIDocumentIOHandler(const oxDMIDocumentIOHandler&) = default;
    oxDMIDocumentIOHandler& operator=(const oxDMIDocumentIOHandler&) = default;
    virtual ~oxDMIDocumentIOHandler();

    virtual bool isSaveEnabled() const;
    virtual bool isSaving() const;
    virtual bool isLoading() const;
    [[nodiscard]] virtual bool loadDocument(const QString& fileName) = 0;
    [[nodiscard]] virtual bool saveDocument(const QString& fileName) = 0;
    virtual void cancel() = 0;
    virtual void finish();
};

} // namespace kyd
