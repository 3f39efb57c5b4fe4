# Lists the sources of each library and program for the floor check and runs
# it on every build, so an include that goes up a floor fails the build.
function(nm40_absolute_sources target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(result "")
  foreach(source IN LISTS sources)
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${dir})
    if(EXISTS ${source})
      list(APPEND result ${source})
    endif()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

nm40_absolute_sources(nm40core core)
nm40_absolute_sources(nm40ui ui)
nm40_absolute_sources(nm40sim sim)
nm40_absolute_sources(nm40-sim sim_main)
nm40_absolute_sources(nm40clilib cli_commands)
nm40_absolute_sources(nm40-cli cli)
set(qt_window_dirs "")
foreach(module Widgets Gui)
  get_target_property(dirs Qt6::${module} INTERFACE_INCLUDE_DIRECTORIES)
  foreach(dir IN LISTS dirs)
    if(dir MATCHES "/Qt${module}$")
      list(APPEND qt_window_dirs ${dir})
    endif()
  endforeach()
endforeach()

set(lists ${CMAKE_BINARY_DIR}/floor_sources.cmake)
file(WRITE ${lists}
  "set(SOURCE_ROOT \"${CMAKE_SOURCE_DIR}\")\n"
  "set(SRC_ROOT \"${CMAKE_SOURCE_DIR}/src\")\n"
  "set(BUILD_SRC_ROOT \"${CMAKE_BINARY_DIR}/src\")\n"
  "set(CORE_SOURCES \"${core}\")\n"
  "set(UI_SOURCES \"${ui}\")\n"
  "set(SIM_SOURCES \"${sim};${sim_main}\")\n"
  "set(CLI_SOURCES \"${cli_commands};${cli}\")\n"
  "set(QT_WINDOW_HEADER_DIRS \"${qt_window_dirs}\")\n")
add_custom_target(check_floors ALL
  COMMAND ${CMAKE_COMMAND} -DFLOORS_LISTS=${lists} -P ${CMAKE_SOURCE_DIR}/cmake/check_floors.cmake
  COMMENT "Checking the floors of the layout"
  VERBATIM)
