nm40_add_test(test_cli_send cli/test_cli_send.cpp)
