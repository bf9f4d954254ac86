#pragma once

// The libraries are built with hidden visibility: only what carries this mark
// is exported from the kernel library. Classes carry it whole, so their
// vtables, type information and static members are shared across libraries.
#define KYD_KERNEL_API __attribute__((visibility("default")))
