nm40_add_test(test_param_catalogue params/test_param_catalogue.cpp)
nm40_add_test(test_param_values params/test_param_values.cpp)
nm40_add_test(test_param_help params/test_param_help.cpp)
set_property(TEST test_param_help APPEND PROPERTY ENVIRONMENT "NM40_BUILD_HELP=$<TARGET_FILE:nm40-build-help>")
