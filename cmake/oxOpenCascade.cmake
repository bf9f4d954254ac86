# OpenCASCADE for the targets that call it: one interface target, oxOpenCascade,
# carrying the include path, plus the header Debian 12's packages leave out.
find_package(OpenCASCADE CONFIG QUIET)
if(OpenCASCADE_FOUND AND NOT TARGET oxOpenCascade)
  add_library(oxOpenCascade INTERFACE)
  target_include_directories(oxOpenCascade SYSTEM INTERFACE ${OpenCASCADE_INCLUDE_DIR})
  if(NOT EXISTS "${OpenCASCADE_INCLUDE_DIR}/NCollection_AliasedArray.hxx")
    target_include_directories(oxOpenCascade SYSTEM INTERFACE ${PROJECT_SOURCE_DIR}/third_party/occt)
  endif()
endif()
