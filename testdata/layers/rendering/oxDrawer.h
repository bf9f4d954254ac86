// The rendering library reaching a sibling: reported.
#pragma once
#include "drivers/txtdrivers/oxReader.h"
