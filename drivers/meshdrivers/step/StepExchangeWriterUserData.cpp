/*
 * Compares user data through the variant's interface; null or an object of another class counts as
 * unequal.
 */
#include "drivers/meshdrivers/step/StepExchangeWriterUserData.h"

namespace ox::step {

Part21WriterUserData::~Part21WriterUserData() = default;

bool Part21WriterUserData::isEqualTo(const UserDataInterface* other) const
{
    const auto* that = dynamic_cast<const Part21WriterUserData*>(other);
    return that && *this == *that;
}

} // namespace ox::step
