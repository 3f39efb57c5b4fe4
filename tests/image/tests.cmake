nm40_add_test(test_image_file image/test_image_file.cpp)
nm40_add_test(test_image_jobs image/test_image_jobs.cpp)
nm40_add_test(test_image_html image/test_image_html.cpp)
nm40_add_test(test_image_compare image/test_image_compare.cpp)
