nm40_add_test(test_cli_send cli/test_cli_send.cpp)
nm40_add_test(test_cli_commands cli/test_cli_commands.cpp)
nm40_add_test(test_cli_config cli/test_cli_config.cpp)
