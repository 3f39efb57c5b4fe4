#include "sim/virtual_controller.h"
