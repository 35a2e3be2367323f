// The core names the project's one Result type (VellorayBase/Result.h) as its own, so core code
// and its users write core::Result and core::fail.
#pragma once

#include "VellorayBase/Result.h"

namespace velloray::core {

using velloray::Described;
using velloray::fail;
using velloray::Failure;
using velloray::Result;
using velloray::Unexpected;

}  // namespace velloray::core
