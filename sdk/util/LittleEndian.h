// The little-endian field helpers of platform/LittleEndian.h, in the device
// library's namespace.
#pragma once

#include "platform/LittleEndian.h"

namespace sol {

using plat::get_u16;
using plat::get_u32;
using plat::is_fourcc;
using plat::put_fourcc;
using plat::put_u16;
using plat::put_u32;

}  // namespace sol
