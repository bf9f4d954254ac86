#pragma once

#include "kernel/database/oxDMInstanceId.h"

#include <QtCore/QString>

#include <vector>

namespace kyd {

// What GUI code asks of the instance tree without holding the model: names,
// parents, children and leaves. Never deleted through this interface.
class SceneGraphItemDataAdapter {
public:
    virtual QString getName(oxDMInstanceId id) const = 0;
    virtual oxDMInstanceId getParent(oxDMInstanceId id) const = 0;
    // Replaces out with the reachable children; the null id gives the roots.
    virtual void getChildren(oxDMInstanceId id, std::vector<oxDMInstanceId>& out) const = 0;
    virtual std::vector<oxDMInstanceId> getChildren(oxDMInstanceId id) const = 0;
    virtual std::vector<oxDMInstanceId> getLeafs(oxDMInstanceId id) const = 0;
    // Empties out first.
    virtual void getLeaves(oxDMInstanceId id, std::vector<oxDMInstanceId>& out) const = 0;

protected:
    SceneGraphItemDataAdapter() = default;
    SceneGraphItemDataAdapter(const SceneGraphItemDataAdapter&) = default;
    SceneGraphItemDataAdapter& operator=(const SceneGraphItemDataAdapter&) = default;
    ~SceneGraphItemDataAdapter() = default;
};

} // namespace kyd
