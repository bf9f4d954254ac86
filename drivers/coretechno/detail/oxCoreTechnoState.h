#pragma once

namespace ox {
class oxCoreTechnoInterface;
}

namespace ox::impl {

// Puts an interface in place of the loaded one without loading a library and
// answers the previous one; the caller keeps ownership of both. For drivers
// exercised over a scripted kernel.
oxCoreTechnoInterface* exchangeCoreTechnoInterface(oxCoreTechnoInterface* replacement);

} // namespace ox::impl
