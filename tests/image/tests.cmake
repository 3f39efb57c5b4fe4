nm40_add_test(test_image_file image/test_image_file.cpp)
nm40_add_test(test_image_jobs image/test_image_jobs.cpp)
nm40_add_test(test_image_html image/test_image_html.cpp)
nm40_add_test(test_image_compare image/test_image_compare.cpp)
# The list window of the image menu, offscreen.
find_package(Qt6 REQUIRED COMPONENTS Test)
nm40_add_test(test_text_list_dialog image/test_text_list_dialog.cpp)
target_link_libraries(test_text_list_dialog PRIVATE Qt6::Test)
