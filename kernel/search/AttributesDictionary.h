#pragma once

#include "kernel/database/kydDMTypes.h"
#include "kernel/kydKernelApi.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <map>

namespace kyd {

class oxDMManager;

// Every metadata name of the loaded model, apart for components and for
// instances, each with the value types seen under it. The GUI rebuilds it
// after a complete load; field choosers list its names.
class KYD_KERNEL_API AttributesDictionary : public QObject {
    Q_OBJECT
public:
    using Attributes = std::map<QString, kydDMTypes>;

    explicit AttributesDictionary(const oxDMManager* manager) : mManager(manager) {}
    ~AttributesDictionary() override;

    // Rebuilds both maps from the database; one change signal.
    void initializeAttributesDictionary();
    void clearDictionary();

    const Attributes& getComponentAttributes() const { return mComponentAttributes; }
    const Attributes& getInstanceAttributes() const { return mInstanceAttributes; }
    // The names in map order (case-sensitive text order); the list is emptied first.
    void getComponentAttributeNames(QStringList& names) const;
    void getInstanceAttributeNames(QStringList& names) const;

signals:
    void attributeDictionaryChanged();

private:
    const oxDMManager* mManager;
    Attributes mComponentAttributes;
    Attributes mInstanceAttributes;
};

} // namespace kyd
