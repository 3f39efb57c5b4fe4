# The tests of the Windows build. GoogleTest comes from Debian's source of it
# (package googletest), built with the cross compiler.
set(gtest_source /usr/src/googletest)
if(NOT EXISTS ${gtest_source}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest's source is missing (Debian package googletest)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${gtest_source} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# (Its own GTest::gtest and GTest::gtest_main name the libraries.)

# The test programs that need no pseudo-terminal, no Linux process and no
# outside peer: the core's rules, the files, the exchanges with the
# in-process controller, and the command line run as a Windows process.
set(NM40_WINDOWS_TESTS
  test_text1251 test_ini_file test_lang_table test_data_folder
  test_frame test_param_catalogue test_param_values
  test_exchange test_commands test_readiness test_rate_follow test_port_settings test_telnet_codec
  test_result test_com_port_control
  test_config_io test_config_record
  test_param_list test_par_list test_param_templates test_param_jobs
  test_image_file test_image_compare
  test_totalizers test_censtar test_link_test test_job_threads
  test_cli_exit_status test_cli_command_table
  test_cli_config
)

# The resources of every test program: the programs' manifest.
set(NM40_TEST_RC ${CMAKE_CURRENT_BINARY_DIR}/test_program.rc)
file(WRITE ${NM40_TEST_RC} "1 24 \"${CMAKE_SOURCE_DIR}/packaging/windows/program.manifest\"\n")
