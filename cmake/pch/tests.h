// GoogleTest on top of the standard headers and, for test programs that
// have it on their include path, the toolkit's.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "wx.h"
