nm40_add_test(test_language app/test_language.cpp)
target_compile_definitions(test_language PRIVATE NM40_LANG_DIR="${CMAKE_SOURCE_DIR}/lang")

# Widget tests drive the windows with Qt's input helpers.
find_package(Qt6 REQUIRED COMPONENTS Test)
# The window's size, split, columns, folders and recent images kept between runs.
nm40_add_test(test_window_layout app/test_window_layout.cpp)
target_link_libraries(test_window_layout PRIVATE Qt6::Test)
# Tab passes every read-only box of the window and its dialogs by.
nm40_add_test(test_read_only_boxes app/test_read_only_boxes.cpp)
target_link_libraries(test_read_only_boxes PRIVATE Qt6::Test)
foreach(t test_main_window test_port_dialogs test_network_ports test_terminal_page test_config_page test_params_page
          test_image_menu test_tools_dialogs test_safe_saves test_help)
  nm40_add_test(${t} app/${t}.cpp)
  target_link_libraries(${t} PRIVATE Qt6::Test)
endforeach()
# The guide is laid beside the program before its test looks at it.
add_dependencies(test_help nm40guide nm40lang)
add_dependencies(test_main_window nm40guide)
# Closing during a write, unwritten edits at close, a language switch that keeps the values.
nm40_add_test(test_unwritten_work app/test_unwritten_work.cpp)
target_link_libraries(test_unwritten_work PRIVATE Qt6::Test)
target_compile_definitions(test_unwritten_work PRIVATE NM40_LANG_DIR="${CMAKE_SOURCE_DIR}/lang")
