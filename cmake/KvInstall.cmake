# The installed layout:
#   <prefix>/bin                      programs, the button dispatcher and its scanbd script
#   <prefix>/lib                      shared libraries (the TWAIN source manager, ...)
#   <prefix>/lib/kelovekar            plugins (TWAIN data sources, the device library)
#   <prefix>/share/kelovekar/LOCALE   language files of every program
#   <prefix>/share/kelovekar/help     help books
# Each folder installs its own programs and libraries; the language files and
# help books of every program folder are gathered here. Programs find them
# from their own place: <prefix>/bin/../share/kelovekar.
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
