#include "platform/security_attributes.h"

namespace zq::platform {
namespace {
SecurityAttributes g_attributes{};
// Stands in for the descriptor: non-null while the attributes are built.
int g_descriptorToken = 0;
}  // namespace

const SecurityAttributes& EveryoneReadWriteAttributes() { return g_attributes; }

void BuildSecurityAttributes() {
  g_attributes = {};
  g_attributes.length = 24;
  g_attributes.securityDescriptor = &g_descriptorToken;
  g_attributes.inheritHandle = false;
  g_attributes.entries[0] = {"S-1-1-0", true, 0x2001F};        // Everyone: KEY_READ | KEY_WRITE
  g_attributes.entries[1] = {"S-1-5-32-544", false, 0xF003F};  // Administrators: KEY_ALL_ACCESS
  g_attributes.entryCount = 2;
}

void ReleaseSecurityAttributes() { g_attributes = {}; }

}  // namespace zq::platform
