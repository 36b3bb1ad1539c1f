#pragma once
// Versions of DSP software and modules: four byte parts, compared packed as
// major << 24 | minor << 16 | revision << 8 | build.
#include <cstdint>

namespace zq {

constexpr uint32_t PackVersion(uint32_t major, uint32_t minor, uint32_t revision, uint32_t build) {
  return (major & 0xFF) << 24 | (minor & 0xFF) << 16 | (revision & 0xFF) << 8 | (build & 0xFF);
}
constexpr uint32_t VersionMajor(uint32_t v) { return v >> 24; }
constexpr uint32_t VersionMinor(uint32_t v) { return (v >> 16) & 0xFF; }
constexpr uint32_t VersionRevision(uint32_t v) { return (v >> 8) & 0xFF; }

// Milestones the board link tests against.
constexpr uint32_t kVersionBoardLinkStart = PackVersion(1, 1, 9, 0);  // before the module answered
constexpr uint32_t kVersionFallback = PackVersion(1, 1, 16, 0);       // the module did not answer
constexpr uint32_t kVersionMultiParameter = PackVersion(1, 1, 19, 1);  // parameter blocks, batching delay
constexpr uint32_t kVersionDspPlatform = PackVersion(1, 1, 19, 2);     // id 4096, DSP platform query
constexpr uint32_t kVersionCatalogueMax = PackVersion(1, 1, 19, 8);

// The addresses are made only for DSP software 1.1.19.x or older in every part.
constexpr bool IsCompatibleVersion(uint32_t v) {
  return VersionMajor(v) <= 1 && VersionMinor(v) <= 1 && VersionRevision(v) <= 19;
}

}  // namespace zq
