# The crash-safety test kills a child that saves files with the program's own
# functions.
add_executable(nm40-save-loop crash/save_loop.cpp)
target_link_libraries(nm40-save-loop PRIVATE nm40ui nm40sim)
add_executable(test_crash_safe_saves crash/test_crash_safe_saves.cpp)
target_link_libraries(test_crash_safe_saves PRIVATE Qt6::Core GTest::gtest)
add_dependencies(test_crash_safe_saves nm40-save-loop)
add_test(NAME test_crash_safe_saves COMMAND test_crash_safe_saves)
set_tests_properties(test_crash_safe_saves PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;NM40_SAVE_LOOP=$<TARGET_FILE:nm40-save-loop>" TIMEOUT 300)
