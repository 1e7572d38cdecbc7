# Resource modules (platform/ui/lang_resources.h): a program's built-in
# resources and its language resource libraries.
#
# kv_embed_lang_resources(<out_dir> <prefix> LANGUAGE <id> FILES <files...>)
#   Writes <out_dir>/<prefix>_dialogs.inc, _menus.inc and _images.inc: rows
#   of DialogResource and ImageResource records for files named
#   dialog_<id>.xrc, menu_<id>.xrc, bitmap_<id>.(xpm|png), icon_<id>.(xpm|png)
#   and cursor_<id>.(xpm|png), in language <id>. Each .inc is rewritten only
#   when its text changes; the files are configure dependencies.
#
# kv_add_lang_library(<target> OUTPUT_NAME <name> SOURCES <files...>)
#   A language resource library <name>.so: data only (KV_LANG_MODULE), no
#   code of its own, no sanitizer runtime and no other library needed.
function(kv_embed_lang_resources out_dir prefix)
  cmake_parse_arguments(KV "" "LANGUAGE" "FILES" ${ARGN})
  set(dialogs "")
  set(menus "")
  set(images "")
  foreach(f ${KV_FILES})
    get_filename_component(name ${f} NAME)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${f})
    if(name MATCHES "\\.png$")
      # Binary bytes as an escaped literal.
      file(READ ${f} hex HEX)
      string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
      set(literal "std::string_view(\"${escaped}\", sizeof(\"${escaped}\") - 1)")
    else()
      file(READ ${f} text)
      set(literal "R\"KVRES(${text})KVRES\"")
    endif()
    if(name MATCHES "^dialog_([0-9]+)\\.xrc$")
      string(APPEND dialogs "{${CMAKE_MATCH_1}, ${KV_LANGUAGE}, ${literal}},\n")
    elseif(name MATCHES "^menu_([0-9]+)\\.xrc$")
      string(APPEND menus "{${CMAKE_MATCH_1}, ${KV_LANGUAGE}, ${literal}},\n")
    elseif(name MATCHES "^(bitmap|icon|cursor)_([0-9]+)\\.(xpm|png)$")
      if(CMAKE_MATCH_1 STREQUAL "bitmap")
        set(type kBitmap)
      elseif(CMAKE_MATCH_1 STREQUAL "icon")
        set(type kIcon)
      else()
        set(type kCursor)
      endif()
      string(APPEND images
             "{::kv::ui::ResourceType::${type}, ${CMAKE_MATCH_2}, ${KV_LANGUAGE}, ${literal}},\n")
    else()
      message(FATAL_ERROR "kv_embed_lang_resources: ${name} is no resource file")
    endif()
  endforeach()
  file(MAKE_DIRECTORY ${out_dir})
  foreach(kind dialogs menus images)
    file(WRITE ${out_dir}/${prefix}_${kind}.inc.tmp "// Generated from resource files.\n${${kind}}")
    configure_file(${out_dir}/${prefix}_${kind}.inc.tmp ${out_dir}/${prefix}_${kind}.inc COPYONLY)
  endforeach()
endfunction()

function(kv_add_lang_library target)
  cmake_parse_arguments(KV "" "OUTPUT_NAME" "SOURCES" ${ARGN})
  add_library(${target} MODULE ${KV_SOURCES})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${KV_OUTPUT_NAME}
                                             CXX_VISIBILITY_PRESET hidden)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  # Nothing but data: no sanitizer runtime to need, no C++ library.
  target_compile_options(${target} PRIVATE -fno-sanitize=all)
  target_link_options(${target} PRIVATE -fno-sanitize=all -nostdlib -Wl,-z,defs)
endfunction()
