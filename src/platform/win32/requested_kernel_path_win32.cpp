#include "platform/cpu_features.h"

namespace zq::platform {

// The shipped library reads no test switch: tests on Windows force a path through
// UseKernelPath of the effect layer.
std::string RequestedKernelPath() { return {}; }

}  // namespace zq::platform
