nm40_add_test(test_text1251 app/test_text1251.cpp)
nm40_add_test(test_ini_file app/test_ini_file.cpp)
nm40_add_test(test_lang_table app/test_lang_table.cpp)
target_compile_definitions(test_lang_table PRIVATE NM40_LANG_DIR="${CMAKE_SOURCE_DIR}/lang")
