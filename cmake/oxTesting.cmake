# ox_add_test_dir(DIR <folder> LIBS <targets...>)
# Each test_*.cpp in the folder becomes one GoogleTest executable, so a broken
# suite never hides the others; every test case is registered with CTest.
# Tests find their fixtures through OX_TESTDATA_DIR (source paths in __FILE__
# are relative once ccache rewrites them).
function(ox_add_test_dir)
  cmake_parse_arguments(ARG "" "DIR;PREFIX" "LIBS;EXTRA_SOURCES" ${ARGN})
  file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS ${ARG_DIR}/test_*.cpp)
  foreach(src IN LISTS test_sources)
    get_filename_component(name ${src} NAME_WE)
    set(target ${ARG_PREFIX}_${name})
    add_executable(${target} ${src} ${ARG_EXTRA_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 300
                 ENVIRONMENT "OX_TESTDATA_DIR=${PROJECT_SOURCE_DIR}/testdata;ASAN_OPTIONS=detect_leaks=1:handle_segv=0:handle_sigfpe=0:handle_sigill=0;UBSAN_OPTIONS=print_stacktrace=1")
  endforeach()
endfunction()

# ox_add_benchmark(<name> <sources...> LIBS <targets...>)
function(ox_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  add_dependencies(benchmarks ${name})
endfunction()

# ox_collect_sources(<var> <dir>)
# Every .cpp under <dir>, recursively, so a new theme folder can never be left
# out of the build; tests, test support, fuzz targets and benchmarks are built
# apart.
function(ox_collect_sources var dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "^${dir}/(.*/)?(tests|testsupport|fuzz|bench)/")
  set(${var} ${sources} PARENT_SCOPE)
endfunction()

# ox_add_library(<name> <sources...> [PUBLIC_LINKS ...] [PRIVATE_LINKS ...])
# The library's sources compile once into <name>_objects; the shared library is
# made of those objects, and the library's own test program links the objects
# instead of the shared library, so tests reach internals that the shared
# library does not export, without loading the library twice.
function(ox_add_library name)
  cmake_parse_arguments(ARG "" "" "PUBLIC_LINKS;PRIVATE_LINKS" ${ARGN})
  add_library(${name}_objects OBJECT ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name}_objects PUBLIC ${ARG_PUBLIC_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
  add_library(${name} SHARED $<TARGET_OBJECTS:${name}_objects>)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
  set_target_properties(${name} PROPERTIES OUTPUT_NAME ${name} LINKER_LANGUAGE CXX)
endfunction()
