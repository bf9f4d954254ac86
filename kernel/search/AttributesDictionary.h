#pragma once

#include "kernel/kydKernelApi.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

// moc reads only the class: it does not parse the C++20 library headers below.
#ifndef Q_MOC_RUN
#include "system/oxVariant.h"

#include <map>
#include <set>
#endif

namespace kyd {

class oxDMManager;

// Every metadata key of the model's components and instances, each with the
// value types seen under it: the names the search and the menus offer. A
// snapshot, rebuilt after each complete load. GUI thread only.
class KYD_KERNEL_API AttributesDictionary : public QObject {
    Q_OBJECT
public:
    using Attributes = std::map<QString, std::set<ox::oxVariant::Type>>;

    explicit AttributesDictionary(const oxDMManager* manager);
    ~AttributesDictionary() override;

    void initializeAttributesDictionary();
    void clearDictionary();

    const Attributes& getComponentAttributes() const { return mComponentAttributes; }
    const Attributes& getInstanceAttributes() const { return mInstanceAttributes; }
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
