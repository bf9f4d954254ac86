/*
 * Entries write their policy into the model when triggered, and the ticks are recomputed from the
 * model rather than kept by the menu. A trigger, a change of the attribute dictionary and the
 * constructor all end in updateChecks(), which compares the policy stored in each entry with the
 * model's. The entry's data is the link between menu and model: what policyData() packs,
 * policyOf() unpacks.
 */
#include "viewer/widgets/SelectAttributeNameMenu.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/search/AttributesDictionary.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QVariantList>
#include <QtGui/QKeySequence>

namespace kyd {

namespace {

using Policy = oxDMDatabase::InstanceNamingPolicy;

QString tr(const char* text)
{
    return QCoreApplication::translate("SelectAttributeNameMenu", text);
}

QVariant policyData(Policy::Type type, const QString& pattern)
{
    return QVariantList{int(type), pattern};
}

// Data of another shape names no policy: it stands for the instance name.
Policy policyOf(const QVariant& data)
{
    const QVariantList list = data.toList();
    if (data.type() != QVariant::List || list.size() != 2)
        return Policy();
    return Policy(Policy::Type(list[0].toInt()), list[1].toString().toStdString());
}

QAction* addPolicyEntry(QMenu& menu, const QString& text, Policy::Type type, const QString& pattern,
                        SelectAttributeNameMenu* receiver)
{
    // The slot is given by name and looked up at run time: renaming it without this string still
    // compiles, but the entry then does nothing.
    QAction* entry =
        menu.addAction(text, receiver, SLOT(onInstanceNamingPolicySelected()), QKeySequence());
    entry->setCheckable(true);
    entry->setData(policyData(type, pattern));
    return entry;
}

} // namespace

SelectAttributeNameMenu::SelectAttributeNameMenu(oxDMIApplication* app) : mApplication(app)
{
    setTitle(tr("PS naming"));
    QAction* instanceName = addPolicyEntry(*this, tr("Instance name"), Policy::INSTANCE_NAME, QString(), this);
    // Triggered, not just checked, so creating the menu also sets the model's policy to the
    // instance name.
    instanceName->trigger();
    addPolicyEntry(*this, tr("Component name"), Policy::COMPONENT_NAME, QString(), this);
    addPolicyEntry(*this, tr("Component and Instance name"), Policy::COMPONENT_AND_INSTANCE_NAME, QString(), this);
    addSeparator();
    if (oxDMManager* model = mApplication ? mApplication->getDMManager() : nullptr)
        connect(&model->editAttributesDictionary(), &AttributesDictionary::attributeDictionaryChanged, this,
                &SelectAttributeNameMenu::onAttributeDictionaryChanged);
    mComponentFields = new QMenu(tr("Component fields"), this);
    mInstanceFields = new QMenu(tr("Instance fields"), this);
    addMenu(mComponentFields);
    addMenu(mInstanceFields);
    onAttributeDictionaryChanged();
}

// Cleared entries are destroyed and the new ones start unchecked, hence the updateChecks() at the
// end. If the attribute in use is gone, no entry is ticked and the model keeps its policy.
void SelectAttributeNameMenu::onAttributeDictionaryChanged()
{
    mComponentFields->clear();
    mInstanceFields->clear();
    if (oxDMManager* model = mApplication ? mApplication->getDMManager() : nullptr) {
        QStringList names;
        model->getAttributesDictionary().getComponentAttributeNames(names);
        for (const QString& name : names)
            addPolicyEntry(*mComponentFields, name, Policy::COMPONENT_METADATA, name, this);
        names.clear();
        model->getAttributesDictionary().getInstanceAttributeNames(names);
        for (const QString& name : names)
            addPolicyEntry(*mInstanceFields, name, Policy::INSTANCE_METADATA, name, this);
    }
    updateChecks();
}

void SelectAttributeNameMenu::onInstanceNamingPolicySelected()
{
    auto* entry = qobject_cast<QAction*>(sender());
    if (!entry)
        return;
    if (oxDMManager* model = mApplication ? mApplication->getDMManager() : nullptr)
        model->setDefaultInstanceNamingPolicy(policyOf(entry->data()));
    // A click on a checked entry unchecks it although its policy still holds; this ticks it again,
    // and unticks the one chosen before.
    updateChecks();
}

void SelectAttributeNameMenu::updateChecks()
{
    const oxDMManager* model = mApplication ? mApplication->getDMManager() : nullptr;
    const Policy current = model ? model->getDatabase().getDefaultInstanceNamingPolicy() : Policy();
    const auto check = [&current](QAction* entry) {
        const Policy policy = policyOf(entry->data());
        // Both parts count: an attribute "Mass" of components and one of instances differ only in
        // type. setChecked() emits no triggered(), so the slot is not entered again.
        entry->setChecked(policy.type == current.type && policy.pattern == current.pattern);
    };
    for (QAction* entry : actions()) {
        if (QMenu* submenu = entry->menu()) {
            for (QAction* inner : submenu->actions())
                check(inner);
        } else if (!entry->isSeparator()) {
            check(entry);
        }
    }
}

} // namespace kyd
