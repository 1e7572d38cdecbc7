# Fuzz targets: one per reader of outside bytes, in a fuzz/ folder beside the
# reader's tests/. A target is a file defining LLVMFuzzerTestOneInput.
#
# kv_add_fuzz_target(<name> SOURCES <files...> LIBS <libs...>)
#   <name>_replay   built with the tests (BUILD_TESTING): runs the entry over every file of the seed
#                   corpus and kept crashers in tests/fuzz/<name>/ (ctest label
#                   unit, so the ASan build replays them on every test run).
#   <name>_fuzzer   with -DKV_BUILD_FUZZ=ON (clang): the libFuzzer binary that
#                   scripts/fuzz.sh runs.
option(KV_BUILD_FUZZ "Build the libFuzzer targets (clang with ASan and UBSan)" OFF)
if(KV_BUILD_FUZZ AND NOT BUILD_TESTING)
  message(FATAL_ERROR "KV_BUILD_FUZZ needs BUILD_TESTING (the fuzz targets use the test support)")
endif()
if(KV_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KV_BUILD_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  # Coverage for everything the fuzzers link; the sanitizers come from KV_SANITIZE.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(BUILD_TESTING)
  add_library(kv_fuzz_replay_main STATIC ${PROJECT_SOURCE_DIR}/tests/support/fuzz/replay_main.cpp)
endif()

function(kv_add_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  set(corpus ${PROJECT_SOURCE_DIR}/tests/fuzz/${name})
  if(BUILD_TESTING)
    add_executable(${name}_replay ${F_SOURCES})
    target_link_libraries(${name}_replay PRIVATE ${F_LIBS} kv_fuzz_replay_main kv_test_support)
    add_test(NAME fuzz_replay_${name} COMMAND ${name}_replay ${corpus})
    set_tests_properties(fuzz_replay_${name} PROPERTIES LABELS unit TIMEOUT 600)
  endif()
  if(KV_BUILD_FUZZ)
    add_executable(${name}_fuzzer ${F_SOURCES})
    # The test support's scratch folders, never one of a target's own.
    target_link_libraries(${name}_fuzzer PRIVATE ${F_LIBS} kv_test_support)
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY KV_FUZZ_TARGETS ${name})
  endif()
endfunction()

# kv_add_fuzz_folder(<dir> LIBS <libs...>): every <name>_fuzz.cpp in dir becomes
# the fuzz target <name>.
function(kv_add_fuzz_folder dir)
  cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
  file(GLOB targets CONFIGURE_DEPENDS ${dir}/*_fuzz.cpp)
  foreach(f ${targets})
    get_filename_component(stem ${f} NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" name ${stem})
    kv_add_fuzz_target(${name} SOURCES ${f} LIBS ${F_LIBS})
  endforeach()
endfunction()
