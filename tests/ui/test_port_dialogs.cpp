#include "ui_test_env.h"
NM40_UI_TEST_MAIN()
