/*
 * Deep copy and activation of component slots, where the details follow the used flag.
 */
#include "kernel/database/ComponentData.h"

namespace kyd {

ComponentData::ComponentData(const ComponentData& other)
{
    *this = other;
}

// When both slots have details, the target's object is assigned in place, so its address stays the
// same; otherwise it is allocated or freed.
ComponentData& ComponentData::operator=(const ComponentData& other)
{
    if (this == &other)
        return *this;
    unreachable = other.unreachable;
    hidden = other.hidden;
    used = other.used;
    if (other.used && other.details) {
        if (details)
            *details = *other.details;
        else
            details = std::make_unique<ComponentDataImpl>(*other.details);
    } else {
        details.reset();
    }
    return *this;
}

ComponentData::~ComponentData() = default;

void ComponentData::instanciateData()
{
    used = true;
    details = std::make_unique<ComponentDataImpl>();
}

} // namespace kyd
