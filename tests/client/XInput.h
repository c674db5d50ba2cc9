// The client's tests' name for the shared window-test input (support/XInput.h).
#pragma once

#include "support/XInput.h"
