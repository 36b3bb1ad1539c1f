// The descriptor for the "Quillon" subkey: Everyone may read and write, the
// Administrators group has full access.
//
// The library asks for the attributes at load time, but they are built on first use:
// the loader lock is held at load time, and the access-list functions may load other
// system libraries, which must not happen under that lock.
#include <windows.h>
#include <aclapi.h>

#include <mutex>

#include "platform/security_attributes.h"

namespace zq::platform {
namespace {

struct NativeSecurity {
  PSID everyone = nullptr;
  PSID administrators = nullptr;
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  SECURITY_ATTRIBUTES attributes{};
};

std::mutex g_lock;
bool g_requested = false;
bool g_built = false;
NativeSecurity g_native;
SecurityAttributes g_attributes{};

void ReleaseNative() {
  if (g_native.everyone) FreeSid(g_native.everyone);
  if (g_native.administrators) FreeSid(g_native.administrators);
  if (g_native.acl) LocalFree(g_native.acl);
  if (g_native.descriptor) LocalFree(g_native.descriptor);
  g_native = {};
  g_attributes = {};
}

EXPLICIT_ACCESSW AccessFor(PSID sid, TRUSTEE_TYPE type, DWORD access) {
  EXPLICIT_ACCESSW entry{};
  entry.grfAccessPermissions = access;
  entry.grfAccessMode = SET_ACCESS;
  entry.grfInheritance = NO_INHERITANCE;
  entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  entry.Trustee.TrusteeType = type;
  entry.Trustee.ptstrName = static_cast<LPWSTR>(sid);
  return entry;
}

bool BuildNative() {
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &g_native.everyone)) return false;
  if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                &g_native.administrators)) {
    return false;
  }
  EXPLICIT_ACCESSW entries[2] = {
      AccessFor(g_native.everyone, TRUSTEE_IS_WELL_KNOWN_GROUP, KEY_READ | KEY_WRITE),
      AccessFor(g_native.administrators, TRUSTEE_IS_GROUP, KEY_ALL_ACCESS),
  };
  if (SetEntriesInAclW(2, entries, nullptr, &g_native.acl) != ERROR_SUCCESS) return false;
  g_native.descriptor = LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH);
  if (!g_native.descriptor) return false;
  if (!InitializeSecurityDescriptor(g_native.descriptor, SECURITY_DESCRIPTOR_REVISION)) return false;
  if (!SetSecurityDescriptorDacl(g_native.descriptor, TRUE, g_native.acl, FALSE)) return false;
  g_native.attributes.nLength = sizeof(SECURITY_ATTRIBUTES);
  g_native.attributes.lpSecurityDescriptor = g_native.descriptor;
  g_native.attributes.bInheritHandle = FALSE;
  return true;
}

void BuildLocked() {
  if (g_built) return;
  g_built = true;  // once: a failure is not retried
  if (!BuildNative()) {
    ReleaseNative();
    return;
  }
  g_attributes.length = g_native.attributes.nLength;
  g_attributes.securityDescriptor = g_native.descriptor;
  g_attributes.inheritHandle = false;
  g_attributes.entries[0] = {"S-1-1-0", true, KEY_READ | KEY_WRITE};
  g_attributes.entries[1] = {"S-1-5-32-544", false, KEY_ALL_ACCESS};
  g_attributes.entryCount = 2;
}

}  // namespace

const SecurityAttributes& EveryoneReadWriteAttributes() {
  std::lock_guard guard(g_lock);
  if (g_requested) BuildLocked();
  return g_attributes;
}

void BuildSecurityAttributes() {
  std::lock_guard guard(g_lock);
  g_requested = true;
}

void ReleaseSecurityAttributes() {
  std::lock_guard guard(g_lock);
  ReleaseNative();
  g_requested = false;
  g_built = false;
}

}  // namespace zq::platform
