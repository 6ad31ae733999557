# Project-wide compiler settings and helpers for tests, benchmarks and fuzzers.

add_compile_options(-Wall -Wextra -Wpedantic)
if(KESTRYL_WERROR)
  add_compile_options(-Werror)
endif()

if(KESTRYL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12's flow analysis under the sanitizers reports false "maybe uninitialized" inside the
    # standard library (std::regex, std::function); the release build keeps the warning.
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
  add_link_options(-fsanitize=address,undefined)
endif()

if(KESTRYL_TSAN)
  if(KESTRYL_SANITIZE OR KESTRYL_FUZZ)
    message(FATAL_ERROR "KESTRYL_TSAN cannot be combined with KESTRYL_SANITIZE or KESTRYL_FUZZ")
  endif()
  # -O1 keeps the races of optimised code while the reports still name lines and variables;
  # these options come after the build type's, so they win over -O2.
  add_compile_options(-fsanitize=thread -O1 -g -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  # A function cloned per processor (target_clones) is picked by a resolver the loader runs
  # before ThreadSanitizer is set up, and the instrumented resolver crashes: no clones here.
  add_compile_definitions(KESTRYL_NO_CLONES QRZL_NO_CLONES)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # As under the other sanitizers, GCC 12 reports false "maybe uninitialized" here (the
    # median filter's row pointers); the release build keeps the warning.
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()

if(KESTRYL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KESTRYL_FUZZ needs clang: -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
  endif()
  # Libraries get coverage instrumentation; only the fuzzer executables link libFuzzer's main.
  # Undefined behaviour stops the run like a crash, so the fuzzer keeps the input and fails.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(all_fuzzers)
endif()

# Directory holding the real photographs copied into the project for image tests.
set(KESTRYL_TESTDATA_DIR ${PROJECT_SOURCE_DIR}/tests/data)

# Test folders whose suites exercise threads: the driver with its watcher and save threads, the
# camera program (main loop, FPGA writer, in process and as brisa processes), the simulated link,
# virkctl over the driver and the application's camera model with its frame grab thread. Their
# tests get the label "threads" and run under ThreadSanitizer in CI (.ci/run).
set(KESTRYL_THREAD_TEST_FOLDERS_REGEX "^(brisa_.*|vidhost|simlink|virkctl|virklink_camera)$")

# kestryl_add_test(NAME SOURCES a.cpp ... LIBS lib ... [LABELS l ...])
# A GoogleTest executable whose cases are registered with ctest one by one.
function(kestryl_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  get_filename_component(test_folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  if(NOT ARG_LABELS)
    # A suite carries its module's label: tests/vidhost -> vidhost, tests/brisa_vm -> brisa.
    string(REGEX REPLACE "_.*" "" ARG_LABELS ${test_folder})
  endif()
  list(LENGTH ARG_LABELS label_count)
  if(label_count GREATER 1)
    # gtest_discover_tests takes PROPERTIES as one flat list, so a second label would be read
    # as a property name.
    message(FATAL_ERROR "${name}: one label per suite (got ${ARG_LABELS})")
  endif()
  if(test_folder MATCHES "${KESTRYL_THREAD_TEST_FOLDERS_REGEX}")
    # A folder label: a second label in the discovered tests' PROPERTIES would split the list.
    set_property(DIRECTORY PROPERTY LABELS threads)
    set_property(GLOBAL APPEND PROPERTY KESTRYL_THREAD_SUITES ${name})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    KESTRYL_TESTDATA_DIR="${KESTRYL_TESTDATA_DIR}"
    KESTRYL_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABELS}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# kestryl_add_benchmark(NAME SOURCES ... LIBS ...): Google Benchmark program, not run by ctest.
function(kestryl_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT KESTRYL_BENCH OR KESTRYL_SANITIZE OR KESTRYL_TSAN OR KESTRYL_FUZZ)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE
    KESTRYL_TESTDATA_DIR="${KESTRYL_TESTDATA_DIR}"
    KESTRYL_BINARY_DIR="${PROJECT_BINARY_DIR}")
endfunction()

# kestryl_add_fuzzer(NAME SOURCES ... LIBS ...): libFuzzer target, only in a KESTRYL_FUZZ build.
function(kestryl_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT KESTRYL_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(all_fuzzers ${name})
endfunction()
