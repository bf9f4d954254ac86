#pragma once

#include "updater/UpdateEntry.h"

#include <string>
#include <vector>

namespace ox {

// Reads the manifest text into `pending` (emptied first): the "update"
// children of an "updates" root, complete, for X64, of an installed
// component, with a SHA-256, a size in bytes (up to 4 GiB) and a display
// name that is a plain file name.
// False when the text is not XML or the root is another.
[[nodiscard]] bool readUpdateManifest(const std::string& text, const std::vector<std::string>& installedIds,
                                      std::vector<UpdateEntry>& pending);

// Whether `signature` is the Ed25519 signature of `text` under the public
// key in the PEM file at keyPath.
[[nodiscard]] bool verifyManifestSignature(const std::string& text, const std::string& signature,
                                           const std::string& keyPath);

// Whether a display name may name a downloaded file: letters, digits, ".",
// "_", " " and "-", not empty and not starting with ".".
bool isPlainDisplayName(const std::string& name);

// Looks up the installed version of the entry's reference file (the first of
// <prefix>/lib/lib<ref>.so and <prefix>/bin/<ref> that opens), puts both
// versions in normal form into the entry, and tells whether the manifest's
// is greater. A reference file that is not found is not newer.
bool isNewerThanInstalled(UpdateEntry& entry, const std::string& installPrefix);

} // namespace ox
