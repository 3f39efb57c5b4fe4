nm40_add_test(test_frame link/test_frame.cpp)
nm40_add_test(test_exchange link/test_exchange.cpp)
nm40_add_test(test_port_settings link/test_port_settings.cpp)
nm40_add_test(test_serial_port link/test_serial_port.cpp)
