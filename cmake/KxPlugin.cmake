# kx_add_plugin(<name> SOURCES ... LIBRARIES ... RESOURCES <library>)
# A plug-in is a shared module named <name>.8bf that exports PluginMain and nothing else and
# carries the resources kx_resources_<library> holds.
function(kx_add_plugin name)
  cmake_parse_arguments(ARG "" "RESOURCES" "SOURCES;LIBRARIES" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX ".8bf"
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/plugins")
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} OpenMP::OpenMP_CXX)
  kx_link_library_load(${name})
  if(WIN32)
    target_link_libraries(${name} PRIVATE
      "$<LINK_LIBRARY:WHOLE_ARCHIVE,kx_resources_${ARG_RESOURCES}>")
    target_link_options(${name} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/plugin_exports.def")
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/plugin_exports.def")
  else()
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:kx_resources_${ARG_RESOURCES}>)
    target_link_options(${name} PRIVATE
      "-Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/plugin_exports.map"
      "-Wl,--exclude-libs,ALL")
    # In the fuzz build the sanitizers' and libFuzzer's hooks come from the program that loads
    # the plug-in, so only the other builds insist that every symbol is resolved.
    if(NOT KX_BUILD_FUZZ)
      target_link_options(${name} PRIVATE "-Wl,--no-undefined")
    endif()
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/plugin_exports.map")
  endif()
endfunction()

# kx_link_library_load(<target>): the load and unload behaviour every library carries: the
# start-up glue, whole and after everything else, so that its initialiser (which calls DllMain)
# is the library's last, and through it DllMain and the suite registry from the shell. On
# Windows the system's loader calls DllMain itself, so the library links just the shell's.
function(kx_link_library_load target)
  if(WIN32)
    target_link_libraries(${target} PRIVATE kx_shell)
  else()
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,kx_library_load_glue>")
  endif()
endfunction()

# kx_glob_sources(<var> <dir>): the .cpp files of one layer folder. Layers are globbed so
# that adding a file never touches a shared list. A file named *_standin.cpp implements a
# Windows call for the other systems and is left out of the Windows build; a file named
# *_windows.cpp is built for Windows only.
function(kx_glob_sources var dir)
  file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(WIN32)
    list(FILTER found EXCLUDE REGEX "_standin\\.cpp$")
  else()
    list(FILTER found EXCLUDE REGEX "_windows\\.cpp$")
  endif()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# kx_add_layer(<target> <dir> [DEPS ...]): one static library per layer folder, or an
# interface target while the folder holds no sources yet.
function(kx_add_layer target dir)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  kx_glob_sources(srcs "${dir}")
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "/${ex}$")
  endforeach()
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()
