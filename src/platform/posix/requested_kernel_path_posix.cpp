/*
 * Returns the ZQ_KERNEL_PATH environment variable, or an empty string when unset.
 */
#include <cstdlib>

#include "platform/cpu_features.h"

namespace zq::platform {

std::string RequestedKernelPath() {
  const char* requested = std::getenv("ZQ_KERNEL_PATH");
  return requested ? requested : "";
}

}  // namespace zq::platform
