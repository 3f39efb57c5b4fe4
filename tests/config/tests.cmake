nm40_add_test(test_config_io config/test_config_io.cpp)
