// A higher library using a lower one, which is allowed.
#pragma once
#include "system/oxLower.h"
