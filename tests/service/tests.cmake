nm40_add_test(test_totalizers service/test_totalizers.cpp)
nm40_add_test(test_censtar service/test_censtar.cpp)
nm40_add_test(test_link_test service/test_link_test.cpp)
