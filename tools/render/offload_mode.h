#pragma once
// The renderer's `offload` mode: the graph runs with Hardware set on the machine's
// DSP platform (the ACP module on an AMD processor, the iSST module otherwise, or the
// one `--platform` names), the board link finds the emulated audio driver's endpoint
// through the topology file shipped beside the renderer, and the audio is played on
// the endpoint's offload pin, through the emulated DSP that received the parameters.
#include <cstdint>
#include <optional>
#include <string>

namespace zq::render {

enum class OffloadPlatform { Machine, Isst, Acp };

// Parses "isst" / "acp"; nullopt for anything else.
std::optional<OffloadPlatform> ParseOffloadPlatform(const std::string& name);

// The platform whose module offload mode reaches, for the summary: "ACP" on an AMD
// processor (as the board link sees it, after PrepareOffload), otherwise "iSST".
std::string OffloadPlatformName();

// Names the topology file (unless ZQ_AUDIO_TOPOLOGY is set already) and, for a forced
// platform, the processor vendor the board link sees. Call before the library is
// loaded. False with `error` when the shipped topology file is missing.
bool PrepareOffload(OffloadPlatform platform, const std::string& programPath, std::string& error);

// One block of the front pair through the offload pin, in place. False when the
// emulated DSP library cannot be loaded.
bool PlayOnOffloadPin(int32_t* left, int32_t* right, int32_t frames);

struct OffloadStatistics {
  uint32_t parameterBlocks = 0;
  uint64_t parameterBytes = 0;
  uint32_t parameterReads = 0;
  uint64_t offloadFrames = 0;
};
std::optional<OffloadStatistics> ReadOffloadStatistics();
// The summary's lines of the statistics; Print writes them to standard output.
std::string FormatOffloadStatistics(const OffloadStatistics& statistics);
void PrintOffloadStatistics(const OffloadStatistics& statistics);

}  // namespace zq::render
