nm40_add_test(test_totalizers tools/test_totalizers.cpp)
nm40_add_test(test_censtar tools/test_censtar.cpp)
nm40_add_test(test_link_test tools/test_link_test.cpp)
