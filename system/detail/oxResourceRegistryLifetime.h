#pragma once

namespace ox::rc::impl {

// Registry lifetime, driven by the system library start-up and shut-down.
void CreateRegistry();
void MakeRegistryThreadSafe();
void DestroyRegistry();
bool RegistryExists();

} // namespace ox::rc::impl
