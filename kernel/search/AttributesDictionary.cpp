#include "kernel/search/AttributesDictionary.h"

#include "kernel/database/kydDMVisitor.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/loading/oxDMManager.h"

namespace kyd {

namespace {

void listNames(const AttributesDictionary::Attributes& attributes, QStringList& names)
{
    names.clear();
    names.reserve(int(attributes.size()));
    for (const auto& entry : attributes)
        names.append(entry.first);
}

} // namespace

AttributesDictionary::~AttributesDictionary()
{
    clearDictionary();
}

void AttributesDictionary::initializeAttributesDictionary()
{
    {
        const QSignalBlocker blocker(this);
        clearDictionary();
    }
    if (mManager) {
        kydDMVisitor components(mComponentAttributes);
        mManager->getDatabase().visitComponents(&components);
        kydDMVisitor instances(mInstanceAttributes);
        mManager->getDatabase().visitInstances(&instances);
    }
    emit attributeDictionaryChanged();
}

void AttributesDictionary::clearDictionary()
{
    mComponentAttributes.clear();
    mInstanceAttributes.clear();
    emit attributeDictionaryChanged();
}

void AttributesDictionary::getComponentAttributeNames(QStringList& names) const
{
    listNames(mComponentAttributes, names);
}

void AttributesDictionary::getInstanceAttributeNames(QStringList& names) const
{
    listNames(mInstanceAttributes, names);
}

} // namespace kyd
