#pragma once

#include "json/oxJsonApi.h"

#include "system/oxVersionRecord.h"

namespace ox::oxJson {

// Version numbers and texts of the JSON library.
OX_DECLARE_VERSION_RECORD(OX_JSON_API);

} // namespace ox::oxJson
