#include <windows.h>
#include <objbase.h>

#include "platform/com_apartment.h"

namespace zq::platform {

void InitializeComApartment() {
  const HRESULT ignored = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  (void)ignored;
}

}  // namespace zq::platform
