/*
 * Holds the destructor of ESConnectionParameters, defaulted outside the class.
 */
#include "webclient/elasticsearch/oxESConnectionParameters.h"

namespace ox::elasticsearch {

ESConnectionParameters::~ESConnectionParameters() = default;

} // namespace ox::elasticsearch
