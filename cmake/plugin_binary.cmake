# The one rule every plug-in binary a host loads is made by, whatever its format. A binary made
# here exports exactly its entry names and nothing else, leaves nothing undefined, carries its own
# C++ runtime hidden (a host process may carry another) and gives that runtime's memory back when
# the host unloads it, states the project's version (a version resource on Windows) and is
# stripped in Release.
#
#   plomtrill_add_plugin_binary(<target>
#     SOURCES <sources and $<TARGET_OBJECTS:...> ...>
#     LINK <libraries ...>
#     EXPORTS <symbol | alias=symbol ...>       functions the host looks up
#     [DATA_EXPORTS <symbol ...>]               data the host looks up
#     [OUTPUT_NAME <name>] [SUFFIX <suffix>] [OUTPUT_DIRECTORY <folder>]
#     [DESCRIPTION <text>]                      the version resource's file description
#     [EDITOR])                                 the binary shows the editor: it gets the
#                                               module's handle, the plug-in's window system
#                                               and (Windows) the picture as resource 101
#
# Every binary it made is listed in the global property PLOMTRILL_PLUGIN_BINARIES.

set(plomtrill_plugin_binary_dir ${CMAKE_CURRENT_LIST_DIR})
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE PLOMTRILL_COPYRIGHT REGEX "^Copyright" LIMIT_COUNT 1)

function(plomtrill_add_plugin_binary target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "EDITOR" "OUTPUT_NAME;SUFFIX;OUTPUT_DIRECTORY;DESCRIPTION"
                        "SOURCES;LINK;EXPORTS;DATA_EXPORTS")
  if(NOT arg_SOURCES OR NOT (arg_EXPORTS OR arg_DATA_EXPORTS))
    message(FATAL_ERROR "plomtrill_add_plugin_binary(${target}): SOURCES and EXPORTS are needed")
  endif()
  add_library(${target} MODULE ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LINK})
  set(windows_resources "")
  if(arg_EDITOR)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:plomtrill-platform-module>)
    target_link_libraries(${target} PRIVATE ${PLOMTRILL_PLUGIN_WINDOWS_LIBRARY})
    if(WIN32)
      set(windows_resources ${PLOMTRILL_RESOURCE_SCRIPT})
      set_source_files_properties(${PLOMTRILL_RESOURCE_SCRIPT} PROPERTIES
        OBJECT_DEPENDS ${PLOMTRILL_BACKGROUND})
    endif()
  endif()
  set_target_properties(${target} PROPERTIES PREFIX "" C_VISIBILITY_PRESET hidden
                        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  foreach(property OUTPUT_NAME SUFFIX)
    if(arg_${property})
      set_target_properties(${target} PROPERTIES ${property} ${arg_${property}})
    endif()
  endforeach()
  if(arg_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${arg_OUTPUT_DIRECTORY}
                                               RUNTIME_OUTPUT_DIRECTORY ${arg_OUTPUT_DIRECTORY})
  endif()

  # One export list, written in each linker's own form.
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}-binary)
  set(names "")
  set(aliases "")
  foreach(export IN LISTS arg_EXPORTS)
    if(export MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=([A-Za-z_][A-Za-z0-9_]*)$")
      list(APPEND names ${CMAKE_MATCH_1})
      list(APPEND aliases "${CMAKE_MATCH_1}=${CMAKE_MATCH_2}")
    else()
      list(APPEND names ${export})
    endif()
  endforeach()
  list(APPEND names ${arg_DATA_EXPORTS})

  if(WIN32)
    set(definition "EXPORTS\n")
    foreach(export IN LISTS arg_EXPORTS)
      string(APPEND definition "    ${export}\n")
    endforeach()
    foreach(export IN LISTS arg_DATA_EXPORTS)
      string(APPEND definition "    ${export} DATA\n")
    endforeach()
    file(GENERATE OUTPUT ${generated}/exports.def CONTENT "${definition}")

    # The version resource Explorer's properties and hosts show.
    if(arg_DESCRIPTION)
      set(PLOMTRILL_FILE_DESCRIPTION "${arg_DESCRIPTION}")
    else()
      set(PLOMTRILL_FILE_DESCRIPTION "${PROJECT_NAME}")
    endif()
    if(arg_OUTPUT_NAME)
      set(PLOMTRILL_ORIGINAL_FILENAME ${arg_OUTPUT_NAME})
    else()
      set(PLOMTRILL_ORIGINAL_FILENAME ${target})
    endif()
    if(arg_SUFFIX)
      string(APPEND PLOMTRILL_ORIGINAL_FILENAME ${arg_SUFFIX})
    else()
      string(APPEND PLOMTRILL_ORIGINAL_FILENAME ${CMAKE_SHARED_MODULE_SUFFIX})
    endif()
    configure_file(${plomtrill_plugin_binary_dir}/version.rc.in ${generated}/version.rc @ONLY)
    target_sources(${target} PRIVATE ${generated}/exports.def ${generated}/version.rc
                                     ${windows_resources})
    target_link_options(${target} PRIVATE $<$<AND:$<CONFIG:Release>,$<NOT:$<BOOL:${PLOMTRILL_SANITIZE}>>>:-s>)
  else()
    set(script "/* What ${target} exports; everything else stays inside it. */\n{\n    global:\n")
    foreach(name IN LISTS names)
      string(APPEND script "        ${name};\n")
    endforeach()
    string(APPEND script "    local:\n        *;\n};\n")
    file(GENERATE OUTPUT ${generated}/exports.map CONTENT "${script}")
    target_link_options(${target} PRIVATE -Wl,--version-script=${generated}/exports.map
                        -Wl,--exclude-libs,ALL)
    foreach(alias IN LISTS aliases)
      target_link_options(${target} PRIVATE -Wl,--defsym=${alias})
    endforeach()
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${generated}/exports.map)
    if(NOT PLOMTRILL_SANITIZE)
      # Sanitizer builds need the shared runtimes and leave undefined the symbols the
      # sanitizer's runtime provides; every other build is self-contained.
      target_link_options(${target} PRIVATE -Wl,--no-undefined -static-libstdc++ -static-libgcc
                          $<$<CONFIG:Release>:-s>)
      target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/platform/posix/runtime_release.cpp)
    endif()
  endif()
  set_property(GLOBAL APPEND PROPERTY PLOMTRILL_PLUGIN_BINARIES ${target})
endfunction()
