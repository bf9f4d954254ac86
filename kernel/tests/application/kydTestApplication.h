#pragma once

// The test application lives with the kernel's test support.
#include "kernel/testsupport/kydTestApplication.h"
