// The client's tests' name for the shared screen reads (support/ScreenPixels.h).
#pragma once

#include "support/ScreenPixels.h"
