nm40_add_core_test(test_param_catalogue params/test_param_catalogue.cpp)
nm40_add_core_test(test_param_values params/test_param_values.cpp)
nm40_add_core_test(test_param_help params/test_param_help.cpp)
set_property(TEST test_param_help APPEND PROPERTY ENVIRONMENT "NM40_BUILD_HELP=$<TARGET_FILE:nm40-build-help>")
target_compile_definitions(test_param_help PRIVATE NM40_LANG_DIR="${CMAKE_SOURCE_DIR}/lang")
# The rich text of a document is shown in a text view: Qt's GUI module, no widgets.
find_package(Qt6 REQUIRED COMPONENTS Gui)
target_link_libraries(test_param_help PRIVATE Qt6::Gui)
