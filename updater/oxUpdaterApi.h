#pragma once

// Only what carries this mark leaves the update library.
#define OX_UPDATER_API __attribute__((visibility("default")))
