# The window wing, one test program per page or dialog (or a few that belong
# together), driven offscreen with Qt's input helpers and scripted dialog
# services. The dialog services, the list window of the image menu, the
# parameter templates dialog, the in-place editors and the list cells painted
# from kept text layouts stand on their own; the pages and the dialogs they
# open are tested inside the main window against the virtual controller.
nm40_add_test(test_message_dialogs ui/test_message_dialogs.cpp)
find_package(Qt6 REQUIRED COMPONENTS Test)
foreach(t test_text_list_dialog test_param_templates_dialog test_in_place_editor test_laid_out_text_delegate
          test_port_dialogs test_network_ports test_terminal_page test_config_page test_params_page
          test_image_menu test_tools_dialogs test_help)
  nm40_add_test(${t} ui/${t}.cpp)
  target_link_libraries(${t} PRIVATE Qt6::Test)
endforeach()
# The guide is laid beside the program before its test looks at it.
add_dependencies(test_help nm40guide nm40lang)
