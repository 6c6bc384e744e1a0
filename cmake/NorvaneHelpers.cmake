# Shared build rules: warnings, sanitizers, tests, fuzz targets, benchmarks.

set(NORVANE_WARNINGS -Wall -Wextra -Werror -Wno-unused-parameter)
# clang's -Wshadow (a name hiding a local or a member) cost the tree three
# renames and catches a loop variable hiding the one it meant. gcc's is
# wider (a constructor parameter named as the member it sets counts too)
# and was not measured, so the release build stays without it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  list(APPEND NORVANE_WARNINGS -Wshadow)
endif()
# GCC 12's flow-based buffer diagnostics misfire inside libstdc++ once
# vector and string code is inlined at -O2 and above (GCC bugs 105329,
# 105651, 107138): they flag std::vector::insert and std::string appends that
# are in bounds. The sanitizer build checks real bounds at run time instead.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND NORVANE_WARNINGS -Wno-array-bounds -Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread)
endif()

if(NORVANE_SANITIZE AND NORVANE_TSAN)
  message(FATAL_ERROR "AddressSanitizer and ThreadSanitizer cannot share a build")
endif()
if(NORVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # The runtimes a program that is not ours (LibreOffice) must preload to
  # load our modules: gcc links them as shared libraries anyway; clang is
  # told to, so that modules find them in the process instead of expecting
  # them inside the program.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT NORVANE_FUZZ)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
                    OUTPUT_VARIABLE NORVANE_SANITIZER_PRELOAD OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(runtime_folder ${NORVANE_SANITIZER_PRELOAD} DIRECTORY)
    add_link_options(-shared-libasan -Wl,-rpath,${runtime_folder})
  else()
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                    OUTPUT_VARIABLE asan OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libubsan.so
                    OUTPUT_VARIABLE ubsan OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(NORVANE_SANITIZER_PRELOAD "${asan} ${ubsan}")
  endif()
endif()
if(NORVANE_TSAN)
  # -O1 keeps the instrumented threads fast enough for the suites' waits.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -O1)
  add_link_options(-fsanitize=thread)
endif()

# Links are a large share of a clean build (one program per test): mold or
# lld when the machine has them.
find_program(NORVANE_MOLD mold)
find_program(NORVANE_LLD ld.lld)
if(NORVANE_MOLD)
  add_link_options(-fuse-ld=mold)
elseif(NORVANE_LLD)
  add_link_options(-fuse-ld=lld)
endif()


# Compile a target with the project's warnings (errors).
function(norvane_warnings target)
  target_compile_options(${target} PRIVATE ${NORVANE_WARNINGS})
endfunction()

# Environment every test runs in: modules are found in build/lib, Qt draws
# offscreen. Tests make their own NORVANE_HOME (see tests/support).
#
# intercept_tls_get_addr=0: the sanitizer runtimes of GCC up to 13 and of
# LLVM up to 16 (ours: GCC 12, clang 14) take a module's
# thread-local block for one with an old glibc header whenever the block
# happens to start 16 bytes into a page, and reads a made-up range from the
# words before it; LeakSanitizer's tracer then dies at exit scanning that
# range ("Tracer caught signal 11"). Where the block lands depends on what
# was allocated before it (path lengths among them), so a program failed in
# one checkout and passed in another. The engine and the router, loaded at
# run time, keep thread-local state. Without the interception the blocks are
# still found by the leak check: they are heap blocks reached through the
# thread's own pointers.
set(NORVANE_TEST_ENV
    "NORVANE_LIB_PATH=${CMAKE_BINARY_DIR}/lib"
    "NORVANE_BIN_PATH=${CMAKE_BINARY_DIR}/bin"
    "NORVANE_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    "QT_QPA_PLATFORM=offscreen"
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

# In the AddressSanitizer builds, every program carries the default options
# the suite's environment sets that a program started by hand would miss.
# Called once, after every folder.
function(norvane_sanitizer_defaults)
  if(NOT NORVANE_SANITIZE)
    return()
  endif()
  set(folders ${CMAKE_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "EXECUTABLE")
        target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/sanitizer_defaults.cpp)
      endif()
    endforeach()
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
  endwhile()
endfunction()

# GoogleTest and GoogleMock are the heaviest headers of most test sources:
# they are compiled once, in this program, and every test program reuses
# them. A test source whose flags differ (a Qt test's definitions) still
# builds: the compiler then reads the headers as text.
function(norvane_gtest_pch)
  if(TARGET norvane_gtest_pch)
    return()
  endif()
  add_executable(norvane_gtest_pch EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tests/support/gtest_pch.cpp)
  norvane_warnings(norvane_gtest_pch)
  target_link_libraries(norvane_gtest_pch PRIVATE GTest::gtest GTest::gmock Threads::Threads)
  # Qt asks its users for -fPIC; a precompiled header must be built and used
  # with the same code model, so every test program compiles with it.
  target_compile_options(norvane_gtest_pch PRIVATE -fPIC)
  target_precompile_headers(norvane_gtest_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  set_target_properties(norvane_gtest_pch PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endfunction()

# norvane_test(name SOURCES a.cpp ... LIBS lib ... [LABELS l ...])
# One GoogleTest executable, registered with ctest as one test.
function(norvane_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;DEPENDS" ${ARGN})
  if(NOT NORVANE_TESTS)
    return()
  endif()
  norvane_gtest_pch()
  add_executable(${name} ${T_SOURCES})
  norvane_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} norvane_testsupport GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_options(${name} PRIVATE -fPIC)
  target_precompile_headers(${name} REUSE_FROM norvane_gtest_pch)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  add_test(NAME ${name} COMMAND ${name})
  # Every test carries the name of its top folder as a label, so that
  # `ctest -L engine` (or `./norvane test -L engine`) runs one subsystem.
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" folder "${folder}")
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${NORVANE_TEST_ENV}" TIMEOUT 600
                       LABELS "${folder};${T_LABELS}")
endfunction()

# norvane_fuzz(name SOURCES a.cpp ... LIBS lib ... [SECONDS n])
# A fuzz target. Its seed inputs live in fuzz_seeds/<name>/ beside the
# CMakeLists.txt that declares it (optional; hostile cases found once belong
# there). Two builds use it:
# - the fuzz build (clang, NORVANE_FUZZ) links libFuzzer and ctest fuzzes for
#   SECONDS (or NORVANE_FUZZ_SECONDS), starting from the seeds; new inputs
#   go to the build folder (`./norvane fuzz`);
# - every other build with tests links a replay driver instead and ctest runs
#   the seeds and fixed variants of them (label fuzz-replay), so a target's
#   known cases are checked with the rest of the suite in every build.
function(norvane_fuzz name)
  cmake_parse_arguments(F "" "SECONDS" "SOURCES;LIBS;DEPENDS" ${ARGN})
  # The ThreadSanitizer build runs the suites that start threads; parsers
  # are checked by the other two.
  if(NOT NORVANE_FUZZ AND (NOT NORVANE_TESTS OR NORVANE_TSAN))
    return()
  endif()
  if(NORVANE_FUZZ_SECONDS)
    set(F_SECONDS ${NORVANE_FUZZ_SECONDS})
  elseif(NOT F_SECONDS)
    set(F_SECONDS 15)
  endif()
  set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_seeds/${name})
  if(NOT IS_DIRECTORY ${seeds})
    set(seeds "")
  endif()
  if(NORVANE_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(found ${CMAKE_CURRENT_BINARY_DIR}/${name}_found)
    file(MAKE_DIRECTORY ${found})
    # libFuzzer writes what it finds into the first folder: never the seeds.
    add_test(NAME ${name} COMMAND ${name} -max_total_time=${F_SECONDS} -rss_limit_mb=4096 ${found} ${seeds})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${NORVANE_TEST_ENV}" LABELS fuzz TIMEOUT 300)
    set_property(GLOBAL APPEND PROPERTY NORVANE_FUZZ_TARGETS ${name})
  else()
    if(NOT TARGET norvane_fuzz_replay)
      add_library(norvane_fuzz_replay STATIC ${CMAKE_SOURCE_DIR}/tests/support/fuzz_replay_main.cpp)
      norvane_warnings(norvane_fuzz_replay)
    endif()
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE norvane_fuzz_replay)
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    string(REGEX REPLACE "/.*" "" folder "${folder}")
    add_test(NAME ${name}_replay COMMAND ${name} ${seeds})
    set_tests_properties(${name}_replay PROPERTIES ENVIRONMENT "${NORVANE_TEST_ENV}" LABELS "fuzz-replay;${folder}"
                         TIMEOUT 300)
  endif()
  norvane_warnings(${name})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  if(F_DEPENDS)
    add_dependencies(${name} ${F_DEPENDS})
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

# norvane_bench(name SOURCES a.cpp ... LIBS lib ...)
# A Google Benchmark program in build/bench; never part of the test run.
function(norvane_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS;DEPENDS" ${ARGN})
  if(NOT NORVANE_BENCH OR NOT benchmark_FOUND)
    return()
  endif()
  # A benchmark of a subsystem left out by NORVANE_ONLY is left out too.
  foreach(needed IN LISTS B_LIBS B_DEPENDS)
    if(NOT TARGET ${needed})
      return()
    endif()
  endforeach()
  add_executable(${name} ${B_SOURCES})
  norvane_warnings(${name})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  if(B_DEPENDS)
    add_dependencies(${name} ${B_DEPENDS})
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# norvane_module(target WINDOWS_NAME name) marks a shared library as a
# Windows-named module: it is built as lib<lower>.so in build/lib, keeps
# every symbol hidden except those marked for export, and drops the "lib"
# prefix handling to the loader's name mapping.
function(norvane_module target)
  set_target_properties(${target} PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib
      CXX_VISIBILITY_PRESET hidden
      VISIBILITY_INLINES_HIDDEN ON)
  norvane_warnings(${target})
endfunction()

# norvane_test_module(target) marks a shared library that only tests load:
# a module like norvane_module, built beside the test programs in
# build/tests (where the loader looks first for a test), never in build/lib
# with the product.
function(norvane_test_module target)
  norvane_module(${target})
  set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endfunction()

# norvane_help(<folder> LABELS label) ships a help file: <folder> is named
# like the file the programs ask for ("NVQUERY.HLP") and holds its topics as
# HTML pages (contents.html, <context>.html; platform/README.md). It is
# copied to build/help/<name> whenever a page changes, and a test checks it
# with nvhelp-check.
function(norvane_help folder)
  cmake_parse_arguments(H "" "" "LABELS" ${ARGN})
  get_filename_component(name ${folder} NAME)
  string(MAKE_C_IDENTIFIER "help_${name}" target)
  file(GLOB_RECURSE pages CONFIGURE_DEPENDS ${folder}/*)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp)
  add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/help/${name}
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${folder} ${CMAKE_BINARY_DIR}/help/${name}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${pages}
      COMMENT "Help file ${name}")
  add_custom_target(${target} ALL DEPENDS ${stamp})
  if(NORVANE_TESTS)
    add_test(NAME ${target}_check COMMAND nvhelp-check ${folder})
    set_tests_properties(${target}_check PROPERTIES ENVIRONMENT "${NORVANE_TEST_ENV}" LABELS "${H_LABELS}")
  endif()
endfunction()

# norvane_python_test(name SCRIPT file.py [MODULE_PATH dir ...] [LABELS l ...]
#                     [ENVIRONMENT VAR=value ...])
# A test program written in Python (unittest), run by the system's Python
# (/usr/bin/python3, where python3-uno and openpyxl are), in the tests'
# environment, with its own folder and MODULE_PATH on the module path.
function(norvane_python_test name)
  cmake_parse_arguments(T "" "SCRIPT" "MODULE_PATH;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT NORVANE_TESTS)
    return()
  endif()
  get_filename_component(script ${T_SCRIPT} ABSOLUTE)
  get_filename_component(folder ${script} DIRECTORY)
  string(JOIN ":" module_path ${folder} ${T_MODULE_PATH})
  add_test(NAME ${name} COMMAND /usr/bin/python3 ${script})
  file(RELATIVE_PATH top ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" top "${top}")
  set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "${NORVANE_TEST_ENV};PYTHONPATH=${module_path};PYTHONDONTWRITEBYTECODE=1;${T_ENVIRONMENT}"
      TIMEOUT 900 LABELS "${top};${T_LABELS}")
endfunction()
