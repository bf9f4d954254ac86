#pragma once

// The libraries are built with hidden visibility: only what carries this mark
// is exported from the control-centre library. Classes carry it whole, so
// their vtables, type information and static members are shared across
// libraries.
#define KYD_CONTROLCENTER_API __attribute__((visibility("default")))
