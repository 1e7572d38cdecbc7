# kv_add_test_folder(<dir> <prefix> LIBS <libs...> [PROPERTIES <name> <value>...])
#
# Turns a tests/ folder into GoogleTest executables, one per ctest label:
#   *_peer.cpp -> <prefix>_peer_tests  (label peer: checks against outside tools)
#   *_gui.cpp  -> <prefix>_gui_tests   (label gui: needs a display, run under Xvfb)
#   *_e2e.cpp  -> <prefix>_e2e_tests   (label e2e)
#   the rest   -> <prefix>_tests       (label unit)
# Files named *_support.cpp are linked into every executable of the folder.
# PROPERTIES go to every test of the folder (a long TIMEOUT, the PROCESSORS a
# test keeps busy). Nothing is made when BUILD_TESTING is off.
function(kv_add_test_folder dir prefix)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(KV "" "" "LIBS;PROPERTIES" ${ARGN})
  file(GLOB all CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(support) 
  set(unit)
  set(peer)
  set(gui)
  set(e2e)
  foreach(f ${all})
    if(f MATCHES "_support\\.cpp$")
      list(APPEND support ${f})
    elseif(f MATCHES "_peer\\.cpp$")
      list(APPEND peer ${f})
    elseif(f MATCHES "_gui\\.cpp$")
      list(APPEND gui ${f})
    elseif(f MATCHES "_e2e\\.cpp$")
      list(APPEND e2e ${f})
    else()
      list(APPEND unit ${f})
    endif()
  endforeach()
  foreach(kind unit peer gui e2e)
    if(NOT ${kind})
      continue()
    endif()
    if(kind STREQUAL "unit")
      set(exe ${prefix}_tests)
    else()
      set(exe ${prefix}_${kind}_tests)
    endif()
    add_executable(${exe} ${${kind}} ${support})
    # The C++ library follows GoogleTest at once: built for C++20, our objects
    # each carry their own copies of the string members GoogleTest asks for,
    # and the linker would otherwise pull whichever archive member of ours
    # comes next to answer them, with all that member needs (the PDF signer
    # and its crypto in a pixel test).
    target_link_libraries(${exe} PRIVATE ${KV_LIBS} kv_test_support GTest::gtest stdc++
                                         GTest::gtest_main Threads::Threads)
    target_compile_definitions(${exe} PRIVATE KV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                              KV_BINARY_DIR="${PROJECT_BINARY_DIR}")
    # Every gui test process holds a display of its own (tests/support/wx's
    # StartWx, the Launcher's and the scan settings' fixtures), so that they
    # run side by side.
    gtest_discover_tests(${exe} PROPERTIES LABELS ${kind} ${KV_PROPERTIES}
                         DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST)
  endforeach()
endfunction()
