# Test programs, test support and benchmarks of a library, built the same way
# for every library so that a new one adds three lines to its CMakeLists.txt.

# Test code is compiled for a quick build, not for speed: the libraries keep
# the build type's optimisation and debug information, test programs and test
# support only keep line tables for a readable backtrace. Debug builds (the
# sanitizer build among them) keep full debug information everywhere.
set(OX_TEST_COMPILE_OPTIONS "-O0;-g1" CACHE STRING "Compile options of test code outside Debug builds")

# Most of a test file's compile time goes into GoogleTest's and the standard
# headers, so the test files of a library are compiled in batches (unity
# build): the headers are read once per batch instead of once per file. The
# price: helpers in a test file's anonymous namespace must not repeat a name
# that another test file of the same library uses, and a file's `using
# namespace` reaches the files after it in the batch. OFF compiles file by file.
option(OX_TEST_UNITY "Compile each library's test files in batches" ON)
set(OX_TEST_UNITY_BATCH 8 CACHE STRING "Test files per batch of the unity build")

# How many GL test cases run at once under `make test` (see GL_SUITES below).
set(OX_GL_SLOTS 3 CACHE STRING "GL test cases run at once by make test")
file(WRITE ${PROJECT_BINARY_DIR}/oxCTestResources.json
     "{\n  \"version\": { \"major\": 1, \"minor\": 0 },\n"
     "  \"local\": [ { \"gl\": [ { \"id\": \"0\", \"slots\": ${OX_GL_SLOTS} } ] } ]\n}\n")

# A precompiled header of the standard headers most library sources include.
# One header serves every library (their compile options are the same). Test
# programs take none: with batches it would not pay for itself.
option(OX_PCH "Precompile the standard headers common to the library sources" ON)
set(OX_PCH_HEADERS
    <algorithm> <atomic> <cstdint> <cstdlib> <cstring> <fstream> <functional> <map> <memory> <mutex> <set>
    <sstream> <string> <utility> <vector>)

# ox_precompile_headers(<target>): the shared precompiled header of the libraries.
function(ox_precompile_headers target)
  if(NOT OX_PCH)
    return()
  endif()
  get_property(owner GLOBAL PROPERTY OX_PCH_OWNER)
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE ${OX_PCH_HEADERS})
    set_property(GLOBAL PROPERTY OX_PCH_OWNER ${target})
  endif()
endfunction()

# ox_test_target(<target>): the lean options and batches of test code.
function(ox_test_target target)
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:${OX_TEST_COMPILE_OPTIONS}>)
  if(OX_TEST_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${OX_TEST_UNITY_BATCH})
    # GCC takes the included test files for headers and warns about every
    # fixture of an anonymous namespace, which is right in a source file.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# ox_add_test_support(<name> [LINKS <targets...>])
# Every .cpp under the current folder's testsupport/ becomes one static
# library of test doubles and helpers. It links no library of the system
# itself: the library's own test program brings the library's objects, the
# programs of higher libraries the shared library, and one copy of each stays.
function(ox_add_test_support name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/testsupport/*.cpp)
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS} GTest::gtest Threads::Threads)
  ox_test_target(${name})
endfunction()

# ox_linked_targets(<var> <target>): every target of the project that
# <target> links, directly or through others (imported targets left out).
function(ox_linked_targets var target)
  set(found "")
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    get_target_property(type ${current} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    foreach(link IN LISTS links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(NOT TARGET ${link} OR link IN_LIST found)
        continue()
      endif()
      get_target_property(imported ${link} IMPORTED)
      if(NOT imported)
        list(APPEND found ${link})
        list(APPEND pending ${link})
      endif()
    endforeach()
  endwhile()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# ox_check_single_copy(<test program> <library>): run once every folder is
# read, so that what test support and other libraries link is known.
function(ox_check_single_copy target library)
  ox_linked_targets(linked ${target})
  if(${library} IN_LIST linked)
    message(SEND_ERROR "${target} links ${library}_objects and, through its other links, the shared "
                       "${library} made of the same objects: link the test support and libraries it "
                       "needs without ${library}")
  endif()
endfunction()

# ox_sanitize_programs(<folder>): under a sanitizer build, every program of
# the folder and the folders below it takes the sanitizer settings of
# cmake/oxSanitizerOptions.cpp, not only the test programs: the tests start
# programs of the tree (the viewer's device listing, the thumbnailer, the
# launcher), and one of those that unloads a driver at exit would otherwise
# end with a leak report and an exit code of its own. Called once, after the
# whole tree is read.
function(ox_sanitize_programs folder)
  set(options ${PROJECT_SOURCE_DIR}/cmake/oxSanitizerOptions.cpp)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_sources(${target} PRIVATE ${options})
      set_source_files_properties(${options} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  get_property(folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(below IN LISTS folders)
    ox_sanitize_programs(${below})
  endforeach()
endfunction()
if(OX_SANITIZE OR OX_SANITIZE_THREAD)
  cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL ox_sanitize_programs "${PROJECT_SOURCE_DIR}")
endif()

# ox_add_test_program(<library> [LIBS <targets...>] [THREADED <gtest patterns...>] [GL_SUITES <filter>]
#                     [GL_SCREEN <size>] [GL_LABELS <labels...>] [GL_ALONE <regex>]
#                     [FIXTURES <name>])
# Every tests/**/test_*.cpp of the current folder goes into one GoogleTest
# program, <library>_tests, linked with the library's objects
# (<library>_objects) so tests reach internals the shared library does not
# export; LIBS adds test support and what the objects need. Each case is still
# registered with CTest on its own and runs in its own process, so a case that
# crashes, or leaves the library started, cannot spoil another. Tests find
# their fixtures through OX_TESTDATA_DIR (source paths in __FILE__ are relative
# once ccache rewrites them).
#
# THREADED names the suites that run threads of their own ("Suite.*"): their
# cases carry the CTest label "threaded", the target threaded_tests builds the
# programs that have some, and a ThreadSanitizer build (OX_SANITIZE_THREAD)
# registers only them.
#
# GL_SUITES <filter>: the suites matching the GoogleTest filter (for example
# "GL*") draw with OpenGL. Each runs under its own X server (`xvfb-run -a`),
# carries the CTest label `gl`, fails when no context can be made, and takes
# one of the OX_GL_SLOTS slots of the CTest resource `gl` (`make test` hands
# CTest the resource file this writes into the build folder): a few draw at
# once beside the other tests, not more, since llvmpipe draws on every core and
# a window test waits on real time. Without the resource file they all run at
# once.
#
# GL_ALONE <regex>: the cases of those suites whose names match take every
# slot, so no other GL case runs beside them: a whole viewer started as a
# separate process, waited for on the clock, needs the machine more than an
# in-process window does.
#
# GL_SCREEN <width>x<height>x<depth>: the X server of those suites gets a
# screen of this size instead of xvfb-run's default (1280x1024 on Debian).
#
# GL_LABELS <labels...>: labels those suites carry besides `gl` (the viewer's
# window suites are also `gui`, so `ctest -L gui` runs the windows alone).
#
# FIXTURES <name>: every case needs the CTest fixture of that name (files a
# setup test writes before the cases run).
function(ox_add_test_program library)
  cmake_parse_arguments(ARG "" "GL_SUITES;GL_SCREEN;GL_ALONE;FIXTURES" "LIBS;THREADED;GL_LABELS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_*.cpp)
  set(target ${library}_tests)
  add_executable(${target} ${sources})
  # A test folder without a library of its own links the shared libraries it names in LIBS.
  if(TARGET ${library}_objects)
    target_link_libraries(${target} PRIVATE ${library}_objects)
    # The objects and the shared library made of them must not meet in one
    # program: each copy would build its own globals and registries.
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY \"${PROJECT_SOURCE_DIR}\" CALL ox_check_single_copy ${target} ${library})")
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  ox_test_target(${target})
  # Test discovery passes one environment entry only (its PROPERTIES flatten a
  # list); the sanitizer's own settings are compiled into every program (see
  # ox_sanitize_programs), its suppressions follow below.
  set(environment "OX_TESTDATA_DIR=${PROJECT_SOURCE_DIR}/testdata")
  set(excluded "")
  set(fixtures "")
  if(ARG_FIXTURES)
    set(fixtures FIXTURES_REQUIRED ${ARG_FIXTURES})
  endif()
  if(ARG_THREADED)
    list(JOIN ARG_THREADED ":" threaded)
    if(NOT TARGET threaded_tests)
      add_custom_target(threaded_tests)
    endif()
    add_dependencies(threaded_tests ${target})
    gtest_discover_tests(${target}
      TEST_FILTER "${threaded}"
      TEST_LIST ${target}_THREADED_TESTS
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 300 LABELS threaded ${fixtures} ENVIRONMENT "${environment}")
    list(APPEND excluded ${ARG_THREADED})
  endif()
  if(OX_SANITIZE_THREAD)
    return()
  endif()
  if(ARG_GL_SUITES)
    # The emulator is read when the tests are declared: only this declaration
    # runs its cases (and their listing) through xvfb-run.
    find_program(OX_XVFB_RUN xvfb-run REQUIRED)
    if(ARG_GL_SCREEN)
      set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${OX_XVFB_RUN} -a -s "-screen 0 ${ARG_GL_SCREEN}")
    else()
      set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${OX_XVFB_RUN} -a)
    endif()
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      TEST_FILTER "${ARG_GL_SUITES}"
      TEST_LIST ${target}_GL_TESTS
      PROPERTIES TIMEOUT 300 LABELS gl ENVIRONMENT "${environment}")
    set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR "")
    if(ARG_GL_LABELS)
      # The discovery's own PROPERTIES flatten a list value into name-value
      # pairs; CTest reads this file after the discovered list instead.
      set(label_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_gl_labels.cmake)
      file(WRITE ${label_file}
           "foreach(test IN LISTS ${target}_GL_TESTS)\n"
           "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"gl;${ARG_GL_LABELS}\")\n"
           "endforeach()\n")
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_file})
    endif()
    # CTest adds a second resource group rather than replacing the first, so
    # each case gets its one group here, after the discovered list is read.
    # The cases that take every slot start first (a high cost): later, the
    # one-slot cases would keep a slot taken at every moment and leave them
    # waiting, one after the other, to the end of the run.
    if(ARG_GL_ALONE)
      set(alone "MATCHES \"${ARG_GL_ALONE}\"")
    else()
      set(alone "STREQUAL \"\"")
    endif()
    set(slots_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_gl_slots.cmake)
    file(WRITE ${slots_file}
         "foreach(test IN LISTS ${target}_GL_TESTS)\n"
         "  if(test ${alone})\n"
         "    set_tests_properties(\"\${test}\" PROPERTIES RESOURCE_GROUPS \"gl:${OX_GL_SLOTS}\" COST 1000)\n"
         "  else()\n"
         "    set_tests_properties(\"\${test}\" PROPERTIES RESOURCE_GROUPS \"gl:1\")\n"
         "  endif()\n"
         "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${slots_file})
    list(APPEND excluded ${ARG_GL_SUITES})
  endif()
  if(excluded)
    list(JOIN excluded ":" negative)
    set(others "-${negative}")
  else()
    set(others "*")
  endif()
  gtest_discover_tests(${target}
    TEST_FILTER "${others}"
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 ${fixtures} ENVIRONMENT "${environment}")
  if(OX_SANITIZE)
    # LeakSanitizer reads the system libraries' leaks it is not to report from
    # the tree's suppression file. Like the labels above, CTest reads this
    # file after every discovered list of the program.
    set(supp ${PROJECT_SOURCE_DIR}/cmake/sanitizer-suppressions/lsan.supp)
    set(env_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sanitizer_environment.cmake)
    file(WRITE ${env_file}
         "foreach(test IN LISTS ${target}_TESTS ${target}_GL_TESTS ${target}_THREADED_TESTS)\n"
         "  set_tests_properties(\"\${test}\" PROPERTIES ENVIRONMENT \"${environment};LSAN_OPTIONS=suppressions=${supp}\")\n"
         "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_file})
  endif()
endfunction()

# ox_add_benchmarks(<library>)
# Every bench/bench_*.cpp of the current folder becomes one Google Benchmark
# program linked with the library's shared library, as a user of the library
# would link it, and with the shared main that starts the system library
# first (system/bench/oxBenchMain.cpp); `make bench` builds them all.
function(ox_add_benchmarks library)
  if(NOT OX_BUILD_BENCH)
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/bench_*.cpp)
  foreach(src IN LISTS sources)
    get_filename_component(name ${src} NAME_WE)
    # Only `make bench` builds them: the everyday build and CI stay lean.
    add_executable(${name} EXCLUDE_FROM_ALL ${src})
    target_link_libraries(${name} PRIVATE ${library} benchmark::benchmark oxBenchMain)
    add_dependencies(benchmarks ${name})
  endforeach()
endfunction()

# ox_add_fuzz_targets(<library> TEST_PREFIX <prefix> SOURCES <sources...>
#                     LINKS <targets...> [INCLUDES <dirs...>] [SHARED_CORPUS])
# Every fuzz/fuzz_<name>.cpp harness of the current folder. With
# OX_BUILD_FUZZ (clang only) it becomes the libFuzzer program
# <library>_fuzz_<name> over the library's sources built anew with the
# sanitizers. Every build also makes <library>_fuzz_<name>_replay, which runs
# the stored seeds through the same entry point with a plain main, so the
# harness and its seeds stay exercised: the test <prefix>.fuzz_<name> over
# fuzz/corpus/<name>, or over the whole fuzz/corpus with SHARED_CORPUS.
function(ox_add_fuzz_targets library)
  cmake_parse_arguments(ARG "SHARED_CORPUS" "TEST_PREFIX" "SOURCES;LINKS;INCLUDES" ${ARGN})
  file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz_*.cpp)
  if(OX_BUILD_FUZZ)
    add_library(${library}_fuzz_objects OBJECT ${ARG_SOURCES})
    target_link_libraries(${library}_fuzz_objects PUBLIC ${ARG_LINKS})
    target_include_directories(${library}_fuzz_objects PRIVATE ${ARG_INCLUDES})
    target_compile_options(${library}_fuzz_objects PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
    foreach(src IN LISTS fuzzers)
      get_filename_component(name ${src} NAME_WE)
      add_executable(${library}_${name} ${src})
      target_compile_options(${library}_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
      target_link_options(${library}_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
      target_link_libraries(${library}_${name} PRIVATE ${library}_fuzz_objects)
    endforeach()
  endif()
  foreach(src IN LISTS fuzzers)
    get_filename_component(name ${src} NAME_WE)
    string(REPLACE "fuzz_" "" seeds ${name})
    set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${seeds})
    if(ARG_SHARED_CORPUS)
      set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus)
    endif()
    add_executable(${library}_${name}_replay ${src} ${PROJECT_SOURCE_DIR}/json/fuzz/oxFuzzReplayMain.cpp)
    target_link_libraries(${library}_${name}_replay PRIVATE ${library}_objects)
    ox_test_target(${library}_${name}_replay)
    add_test(NAME ${ARG_TEST_PREFIX}.${name} COMMAND ${library}_${name}_replay ${corpus})
  endforeach()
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
  ox_precompile_headers(${name}_objects)
  target_link_libraries(${name}_objects PUBLIC ${ARG_PUBLIC_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
  add_library(${name} SHARED $<TARGET_OBJECTS:${name}_objects>)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
  set_target_properties(${name} PROPERTIES OUTPUT_NAME ${name} LINKER_LANGUAGE CXX)
endfunction()
