nm40_add_test(test_text1251 app/test_text1251.cpp)
