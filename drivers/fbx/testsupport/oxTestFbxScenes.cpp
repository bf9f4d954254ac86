#include "drivers/fbx/testsupport/oxTestFbxScenes.h"
