# Widget tests drive the windows with Qt's input helpers.
find_package(Qt6 REQUIRED COMPONENTS Test)
foreach(t test_main_window test_port_dialogs test_terminal_page)
  nm40_add_test(${t} ui/${t}.cpp)
  target_link_libraries(${t} PRIVATE Qt6::Test)
endforeach()
nm40_add_test(test_config_page ui/test_config_page.cpp)
target_link_libraries(test_config_page PRIVATE Qt6::Test)
