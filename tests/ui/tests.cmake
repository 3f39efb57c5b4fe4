# Window files of the wing on their own, offscreen: the dialog services, the
# list window of the image menu, the parameter templates dialog and the keys
# and focus of the in-place editors (driven with Qt's input helpers), the
# list cells painted from kept text layouts against the style's own. The
# pages and dialogs that need the main window are tested in app/.
nm40_add_test(test_message_dialogs ui/test_message_dialogs.cpp)
find_package(Qt6 REQUIRED COMPONENTS Test)
foreach(t test_text_list_dialog test_param_templates_dialog test_in_place_editor test_laid_out_text_delegate)
  nm40_add_test(${t} ui/${t}.cpp)
  target_link_libraries(${t} PRIVATE Qt6::Test)
endforeach()
