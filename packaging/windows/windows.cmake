# The Windows programs: each with its manifest and version, the window
# without a console; installed as one folder holding the programs, the
# language files, the guide, the Qt libraries with the platform plugin and
# the compiler's runtime, which the portable zip and the installer carry.
foreach(program nm40 nm40-cli nm40-sim)
  set(NM40_RC_NAME ${program})
  set(NM40_RC_MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/windows/program.manifest)
  set(NM40_RC_ICON ${CMAKE_CURRENT_SOURCE_DIR}/windows/nm40.ico)
  set(description_nm40 "NM-40 configurator")
  set(description_nm40-cli "NM-40 configurator, command line")
  set(description_nm40-sim "NM-40 virtual controller")
  set(NM40_RC_DESCRIPTION ${description_${program}})
  configure_file(windows/program.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${program}.rc @ONLY)
  target_sources(${program} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${program}.rc)
endforeach()
set_target_properties(nm40 PROPERTIES WIN32_EXECUTABLE ON)

install(TARGETS nm40 nm40-cli nm40-sim RUNTIME DESTINATION .)
file(GLOB lang_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/lang/*.lng)
install(FILES ${lang_files} DESTINATION .)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/guide/ DESTINATION guide
  FILES_MATCHING PATTERN "*.html" PATTERN "*.css" PATTERN "*.png")
install(FILES ${NM40_GUIDE_PICTURES} DESTINATION guide/pictures)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION .)

# Qt as its DLLs, unchanged, with its licence and where its source is.
get_target_property(qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
if(NOT qt_core_dll)
  get_target_property(qt_core_dll Qt6::Core IMPORTED_LOCATION)
endif()
get_filename_component(qt_bin ${qt_core_dll} DIRECTORY)
get_filename_component(qt_root ${qt_bin} DIRECTORY)
install(FILES ${qt_bin}/Qt6Core.dll ${qt_bin}/Qt6Gui.dll ${qt_bin}/Qt6Widgets.dll DESTINATION .)
install(FILES ${qt_root}/plugins/platforms/qwindows.dll DESTINATION platforms)
if(EXISTS ${qt_root}/plugins/styles/qwindowsvistastyle.dll)
  install(FILES ${qt_root}/plugins/styles/qwindowsvistastyle.dll DESTINATION styles)
endif()
install(FILES windows/licences.txt DESTINATION .)

# The compiler's runtime the programs and Qt link against.
set(mingw_runtime)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll} OUTPUT_VARIABLE found
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
    message(FATAL_ERROR "The MinGW runtime ${dll} was not found")
  endif()
  list(APPEND mingw_runtime ${found})
endforeach()
install(FILES ${mingw_runtime} DESTINATION .)
