// A test helper loading through the sibling's real driver: allowed.
#pragma once
#include "drivers/txtdrivers/oxReader.h"
