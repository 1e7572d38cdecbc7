# The installed layout:
#   <prefix>/bin                      programs, the button dispatcher and its scanbd script
#   <prefix>/lib                      shared libraries (the TWAIN source manager,
#                                     libyarnstok.so.1 with its pkg-config and CMake files)
#   <prefix>/lib/kelovekar            plugins (TWAIN data sources, the device library)
#   <prefix>/include/kelovekar        the header of the library for other programs
#   <prefix>/share/kelovekar/LOCALE   language files of every program (none yet)
#   <prefix>/share/kelovekar/help     help books
#   <prefix>/share/kelovekar/scanbd   the scan-button actions for scanbd.conf
#   <prefix>/share/man/man1, <prefix>/share/applications, <prefix>/share/icons/hicolor
#                                     manual pages, desktop entries and their icons
#                                     (cmake/KvPackaging.cmake)
#   <sysconfdir>/kelovekar            the machine's key store (/etc for the prefix /usr)
# Each folder installs its own programs and libraries; the language files and
# help books of every program folder are gathered here. Programs find them
# from their own place: <prefix>/bin/../share/kelovekar. Test plugins go to
# the component tests only, which a plain install leaves out.
set(KV_INSTALL_PLUGINDIR ${CMAKE_INSTALL_LIBDIR}/kelovekar)
set(KV_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/kelovekar)

file(GLOB kv_locale_dirs LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/*/LOCALE
     ${PROJECT_SOURCE_DIR}/*/res/LOCALE)
foreach(d ${kv_locale_dirs})
  if(IS_DIRECTORY ${d})
    install(DIRECTORY ${d}/ DESTINATION ${KV_INSTALL_DATADIR}/LOCALE)
  endif()
endforeach()
file(GLOB kv_help_books ${PROJECT_SOURCE_DIR}/*/help/*.htb ${PROJECT_SOURCE_DIR}/*/res/help/*.htb)
if(kv_help_books)
  install(FILES ${kv_help_books} DESTINATION ${KV_INSTALL_DATADIR}/help)
endif()
