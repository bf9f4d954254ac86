// A lower library reaching up: scripts/check-layers.sh must report this line.
#pragma once
#include "scenegraph/oxUpper.h"
