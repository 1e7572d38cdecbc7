# The layers of the tree, held by the build.
#
# Every folder is a static library that names only the libraries it stands
# on. A test program links far more than the library it tests (the test
# support links all of rstimaging), and a program links every layer it
# needs, so neither would notice a library that calls into a layer it does
# not name. kv_check_layers() links each static library of the tree alone:
# all of its objects (a whole archive) into an empty program with nothing
# but the libraries it names, so a call into any other one is an undefined
# symbol and fails the build. What a header holds inline (templates,
# constants) makes no symbol and is not seen by this check.
#
# It also writes ${PROJECT_BINARY_DIR}/kv_targets.txt, every target of the
# configuration a line, which the tests of the repository's map read.

# Every target of dir and of the folders below it.
function(kv_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    kv_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(kv_check_layers)
  kv_targets_below(${PROJECT_SOURCE_DIR} all)
  list(SORT all)
  list(JOIN all "\n" lines)
  file(WRITE ${PROJECT_BINARY_DIR}/kv_targets.txt.tmp "${lines}\n")
  configure_file(${PROJECT_BINARY_DIR}/kv_targets.txt.tmp ${PROJECT_BINARY_DIR}/kv_targets.txt
                 COPYONLY)

  set(main ${PROJECT_BINARY_DIR}/kv_layer_check_main.cpp)
  file(WRITE ${main}.tmp "// Links one library of the tree alone (cmake/KvLayers.cmake).\n"
                         "int main() { return 0; }\n")
  configure_file(${main}.tmp ${main} COPYONLY)
  add_custom_target(kv_layer_checks ALL)
  foreach(t ${all})
    get_target_property(type ${t} TYPE)
    get_target_property(dir ${t} SOURCE_DIR)
    file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${dir})
    # The tests' own helpers, the benchmarks and the fuzz drivers stand on
    # whatever they test.
    if(NOT type STREQUAL "STATIC_LIBRARY" OR where MATCHES "^(tests|bench)(/|$)"
       OR where MATCHES "(^|/)(tests|fuzz)(/|$)")
      continue()
    endif()
    get_target_property(sources ${t} SOURCES)
    list(FILTER sources INCLUDE REGEX "(^|/)(tests|fuzz|bench)/")
    if(sources)
      continue()
    endif()
    set(check kv_layer_check_${t})
    add_executable(${check} EXCLUDE_FROM_ALL ${main})
    target_link_libraries(${check} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${t}>")
    add_dependencies(kv_layer_checks ${check})
  endforeach()
endfunction()
