# The roof: the main window and its start-up, the language menu, the progress
# and critical-error windows, what the window keeps between runs, closing
# with work unwritten, every save of the program as the window reports it,
# and the keyboard walk over the whole window. Pages and dialogs are in ui/.
nm40_add_test(test_language app/test_language.cpp)
target_compile_definitions(test_language PRIVATE NM40_LANG_DIR="${CMAKE_SOURCE_DIR}/lang")

# Widget tests drive the windows with Qt's input helpers.
find_package(Qt6 REQUIRED COMPONENTS Test)
# The window's size, split, columns, folders and recent images kept between runs.
nm40_add_test(test_window_layout app/test_window_layout.cpp)
target_link_libraries(test_window_layout PRIVATE Qt6::Test)
# Tab passes every read-only box of the window and its dialogs by.
nm40_add_test(test_read_only_boxes app/test_read_only_boxes.cpp)
target_link_libraries(test_read_only_boxes PRIVATE Qt6::Test)
foreach(t test_main_window test_safe_saves)
  nm40_add_test(${t} app/${t}.cpp)
  target_link_libraries(${t} PRIVATE Qt6::Test)
endforeach()
# The guide is laid beside the program before its test looks at it.
add_dependencies(test_main_window nm40guide)
# Closing during a write, unwritten edits at close, a language switch that keeps the values.
nm40_add_test(test_unwritten_work app/test_unwritten_work.cpp)
target_link_libraries(test_unwritten_work PRIVATE Qt6::Test)
target_compile_definitions(test_unwritten_work PRIVATE NM40_LANG_DIR="${CMAKE_SOURCE_DIR}/lang")
