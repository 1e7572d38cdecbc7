# What each program folder installs beside its program, the same way for
# every program:
#
# kv_install_manual_pages(<page>... [COMPONENT <component>])
#   Manual pages written in the folder (man(7) macros, one per installed
#   program: name.1), installed in <prefix>/share/man/man<section>. In a
#   page @PROJECT_VERSION@ is the version, and @KV_MAN_SYSCONFDIR@,
#   @KV_MAN_LIBDIR@ and @KV_MAN_DATADIR@ are the installed folders
#   (/etc, <prefix>/lib, <prefix>/share) with a break point after each slash
#   (\:) so that a long prefix still fits the line.
#
# kv_install_desktop_entry(<name> ICON <file.svg>)
#   A program with a window: its desktop entry, desktop/<name>.desktop
#   beside the program's sources (Exec=<name>, Icon=<name>; every desktop
#   entry of the tree lives in such a desktop/ folder), in
#   <prefix>/share/applications and its icon in the hicolor theme as
#   share/icons/hicolor/scalable/apps/<name>.svg.
include(GNUInstallDirs)

function(kv_install_manual_pages)
  cmake_parse_arguments(KV "" "COMPONENT" "" ${ARGN})
  set(component)
  if(KV_COMPONENT)
    set(component COMPONENT ${KV_COMPONENT})
  endif()
  foreach(dir SYSCONFDIR LIBDIR DATADIR)
    string(REPLACE "/" "/\\:" KV_MAN_${dir} "${CMAKE_INSTALL_FULL_${dir}}")
  endforeach()
  foreach(page ${KV_UNPARSED_ARGUMENTS})
    get_filename_component(name ${page} NAME)
    if(NOT name MATCHES "\\.([1-9])$")
      message(FATAL_ERROR "${page}: a manual page is named <program>.<section>")
    endif()
    set(section ${CMAKE_MATCH_1})
    configure_file(${page} ${CMAKE_CURRENT_BINARY_DIR}/man/${name} @ONLY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/${name}
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} ${component})
  endforeach()
endfunction()

function(kv_install_desktop_entry name)
  cmake_parse_arguments(KV "" "ICON" "" ${ARGN})
  set(entry ${CMAKE_CURRENT_SOURCE_DIR}/desktop/${name}.desktop)
  if(NOT KV_ICON OR NOT EXISTS ${entry})
    message(FATAL_ERROR "kv_install_desktop_entry(${name}) needs ICON and desktop/${name}.desktop")
  endif()
  install(FILES ${entry} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${KV_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          RENAME ${name}.svg)
endfunction()
