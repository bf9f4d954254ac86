#pragma once

#include "kernel/kydKernelApi.h"

#include <QtCore/QObject>

namespace kyd {

// The platform's application store, as far as the viewer asks it for a
// rating. The shell of a platform with a store derives its own; Linux has
// none, so there the application offers no store at all.
class KYD_KERNEL_API kydStoreInterface : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~kydStoreInterface() override;

    // Asks the user for a rating; the answer comes back through ratingDone.
    virtual void requestRating() = 0;

signals:
    // rated: the user completed a rating.
    void ratingDone(bool rated);
};

} // namespace kyd
