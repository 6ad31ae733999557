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

# kestryl_add_test(NAME SOURCES a.cpp ... LIBS lib ... [LABELS l ...])
# A GoogleTest executable whose cases are registered with ctest one by one.
function(kestryl_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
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
  if(NOT KESTRYL_BENCH OR KESTRYL_SANITIZE OR KESTRYL_FUZZ)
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
