#include "platform/com_apartment.h"

namespace zq::platform {
void InitializeComApartment() {}
}  // namespace zq::platform
