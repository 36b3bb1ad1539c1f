#pragma once
// Security attributes for keys that every account may read and write.
// Windows: a real descriptor built with SetEntriesInAclW. POSIX: the same two
// explicit entries, recorded so that tests can see what a key would get.
#include <cstdint>

namespace zq::platform {

struct ExplicitAccessEntry {
  const char* trustee;   // "S-1-1-0", "S-1-5-32-544"
  bool wellKnownGroup;   // trustee type: well-known group or group
  uint32_t accessMask;
};

struct SecurityAttributes {
  uint32_t length;              // 24 on Windows; 0 when building failed
  void* securityDescriptor;     // null when building failed
  bool inheritHandle;
  ExplicitAccessEntry entries[2];
  uint32_t entryCount;
};

// Built once; stays all zero when building failed.
const SecurityAttributes& EveryoneReadWriteAttributes();
// Called at library load and unload.
void BuildSecurityAttributes();
void ReleaseSecurityAttributes();

}  // namespace zq::platform
