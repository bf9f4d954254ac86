#pragma once

#include <string>

namespace ox::opencl::detail {

// The library the next first start-up hands to clewInit; empty (the
// default) lets clew open the ICD loader. Tests point it elsewhere.
void setRuntimeLibrary(const std::string& path);

} // namespace ox::opencl::detail
