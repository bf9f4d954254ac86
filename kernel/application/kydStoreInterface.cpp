/*
 * Gives the store interface's virtual destructor its out-of-line definition.
 */
#include "kernel/application/kydStoreInterface.h"

namespace kyd {

kydStoreInterface::~kydStoreInterface() = default;

} // namespace kyd
