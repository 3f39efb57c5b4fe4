nm40_add_test(test_param_templates templates/test_param_templates.cpp)

# The dialog is driven with Qt's input helpers.
find_package(Qt6 REQUIRED COMPONENTS Test)
nm40_add_test(test_param_templates_dialog templates/test_param_templates_dialog.cpp)
target_link_libraries(test_param_templates_dialog PRIVATE Qt6::Test)
