// Soak of the parameter path: a control thread writes random parameters (codes,
// values, priorities) through the board link while the audio thread runs Process,
// either through the in-process DSP module (--path sim) or, with the graph leaving the
// audio to the DSP, through the module of the emulated DSP behind the emulated audio
// driver's offload pin (--path offload). Checks, and prints:
//   - every multi-word record the audio thread ran was whole: each write tags all its
//     words with one number (the upper 16 bits), so a record mixing two writes shows;
//   - after the last write has drained, the module holds the last value written to
//     every parameter, in its image and in the audio thread's records;
//   - resident memory stays flat after the warm-up;
// and prints writes per second, transfers, bytes received by the module and peak RSS.
//
//   soak_parameters [--path sim|offload] [--writes N] [--seed S] [--delay-ms D] [--burst B]
//
// D is the board link's batching delay; the control thread pauses D + 1 ms after one
// write in B on average (0: never).
//
// Not a test: it runs for minutes with the default 10^6 writes. Exit status 0 when
// every check holds.
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "boardlink/board_runtime.h"
#include "boardlink/board_values.h"
#include "boardlink/hifi2_board.h"
#include "boardlink/param_catalogue.h"
#include "boardlink/param_table.h"
#include "dspapi/audio_graph.h"
#include "dspapi/components.h"
#include "dspapi/parameters.h"
#include "dspapi/process.h"
#include "dspapi/stream_format.h"
#include "emulated_dsp_client.h"
#include "module/module_image.h"
#include "module/qnaudio_module.h"
#include "transport/audio_dsp_comm_isst.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

namespace {

namespace qn = intel_adsp::qnaudio;
using Clock = std::chrono::steady_clock;

struct Options {
  bool offload = false;
  int64_t writes = 1000000;
  uint32_t seed = 1;
  int32_t delayMs = 1;
  int32_t burst = 32;  // mean writes between pauses; 0: no pauses
};

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return false;
    const char* v = argv[++i];
    if (a == "--path") {
      if (std::strcmp(v, "sim") != 0 && std::strcmp(v, "offload") != 0) return false;
      o.offload = std::strcmp(v, "offload") == 0;
    } else if (a == "--writes") {
      o.writes = std::atoll(v);
    } else if (a == "--seed") {
      o.seed = static_cast<uint32_t>(std::strtoul(v, nullptr, 0));
    } else if (a == "--delay-ms") {
      o.delayMs = std::atoi(v);
    } else if (a == "--burst") {
      o.burst = std::atoi(v);
    } else {
      return false;
    }
  }
  return o.writes > 0 && o.delayMs >= 0 && o.burst >= 0;
}

// Kilobytes from /proc/self/status ("VmRSS", "VmHWM").
long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field) + 1);
  }
  return -1;
}

// The parameters the soak writes: the module's gain words and every record of the
// embedded state. The others are counters, meters, flags the run relies on, or the
// version.
std::vector<uint32_t> SoakedParams() {
  std::vector<uint32_t> ids = {zq::kParamInputGain, zq::kParamOutputGain, zq::kParamBulkCut, zq::kParamOutputLevel};
  for (uint32_t id = zq::kParamImmersiveLevel; id <= zq::kParamItuDelay; ++id) ids.push_back(id);
  return ids;
}

bool IsRecord(uint32_t id) { return zq::CatalogueRow(static_cast<int32_t>(id)).valueCount > 1; }

// Words of one write. A record's words all carry `tag` in their upper half; the lower
// half is noise (word 7 of a biquad record keeps 0 there: it is the reset request,
// which the audio thread clears when it honours it).
std::vector<int32_t> MakeValues(uint32_t id, uint16_t tag, std::mt19937& random) {
  const int32_t count = zq::CatalogueRow(static_cast<int32_t>(id)).valueCount;
  std::vector<int32_t> values(static_cast<size_t>(count));
  if (count == 1) {
    values[0] = id == zq::kParamItuDelay ? static_cast<int32_t>(random() % 300) : static_cast<int32_t>(random());
    return values;
  }
  const bool biquad = (id >= zq::kParamTunableBiquads && id < zq::kParamSpatialGains) ||
                      (id >= zq::kParamFixedBiquads && id < zq::kParamFirs);
  for (int32_t k = 0; k < count; ++k) {
    const uint32_t low = (biquad && k == 7) ? 0 : (random() & 0xff00u);
    values[static_cast<size_t>(k)] = static_cast<int32_t>((uint32_t{tag} << 16) | low);
  }
  return values;
}

// True when all words of the record carry one tag.
bool Whole(const int32_t* words, uint32_t count) {
  for (uint32_t k = 1; k < count; ++k) {
    if ((static_cast<uint32_t>(words[k]) >> 16) != (static_cast<uint32_t>(words[0]) >> 16)) return false;
  }
  return true;
}

// Where the module runs: its fields as the image holds them and as the audio side
// last ran them, what more a buffer needs after the graph's Process to reach it, and
// what it was sent.
struct SoakDsp {
  virtual ~SoakDsp() = default;
  virtual bool ImageWord(uint32_t id, uint32_t k, int32_t& value) = 0;
  // Null words: the parameter is no record the audio side keeps.
  virtual bool RunningWord(uint32_t id, uint32_t k, int32_t& value) = 0;
  virtual void PlayAfterProcess(const std::vector<int32_t>& left, const std::vector<int32_t>& right) = 0;
  virtual uint64_t Transfers() = 0;
};

// The module of the simulation, in this process.
class SimulatedDsp final : public SoakDsp {
 public:
  SimulatedDsp(const qn::QNAudioModule* module, zq::AudioDspCommEx_iSST* transport)
      : module_(module), transport_(transport) {}
  bool ImageWord(uint32_t id, uint32_t k, int32_t& value) override {
    const qn::ModuleField image = qn::ResolveParam(qn::TheModuleImage(), id);
    if (!image.words || k >= image.wordCount) return false;
    value = qn::ImageLoad(image.words[k]);
    return true;
  }
  bool RunningWord(uint32_t id, uint32_t k, int32_t& value) override {
    auto& state = const_cast<zq::ImmersiveState&>(module_->AudioSide().immersive);
    const qn::ModuleField run = qn::StateField(state, id);
    if (!run.words || k >= run.wordCount) return false;
    value = run.words[k];
    return true;
  }
  // The graph's Process ran the module already.
  void PlayAfterProcess(const std::vector<int32_t>&, const std::vector<int32_t>&) override {}
  uint64_t Transfers() override { return transport_->Transfers(); }

 private:
  const qn::QNAudioModule* module_;
  zq::AudioDspCommEx_iSST* transport_;
};

// The emulated DSP behind the emulated driver: the graph's Process leaves the audio
// alone, and the frames go to the DSP's offload pin, as the audio engine sends them.
class OffloadedDsp final : public SoakDsp {
 public:
  explicit OffloadedDsp(const zq::emulator::EmulatedDspClient* dsp) : dsp_(dsp) {}
  bool ImageWord(uint32_t id, uint32_t k, int32_t& value) override { return dsp_->ReadField(id, k, &value) == 1; }
  bool RunningWord(uint32_t id, uint32_t k, int32_t& value) override {
    return dsp_->ReadRunningField(id, k, &value) == 1;
  }
  void PlayAfterProcess(const std::vector<int32_t>& left, const std::vector<int32_t>& right) override {
    frames_.resize(2 * left.size());
    for (size_t i = 0; i < left.size(); ++i) {
      frames_[2 * i] = left[i];
      frames_[2 * i + 1] = right[i];
    }
    output_.resize(frames_.size());
    dsp_->ProcessOffload(frames_.data(), output_.data(), static_cast<uint32_t>(left.size()));
  }
  uint64_t Transfers() override {
    EmulatedDspStatistics statistics{};
    dsp_->GetStatistics(&statistics);
    return statistics.parameterBlocks;
  }

 private:
  const zq::emulator::EmulatedDspClient* dsp_;
  std::vector<int32_t> frames_, output_;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: soak_parameters [--path sim|offload] [--writes N] [--seed S] [--delay-ms D] [--burst B]\n");
    return 2;
  }
  // A registry of the soak's own (the batching delay) and an Intel processor, so that
  // the board link picks the iSST module (and, on the sim path, its simulation). The
  // offload path finds the module on the emulated driver's endpoint.
  char registryFile[] = "/tmp/zq-soak-registry-XXXXXX";
  const int fd = mkstemp(registryFile);
  if (fd < 0) return 1;
  char text[160];
  std::snprintf(text, sizeof text, "[HKLM\\Software\\Quillon\\APO]\n\"DSPSetParameterDelayMs\"=dword:%08x\n",
                static_cast<unsigned>(options.delayMs));
  if (write(fd, text, std::strlen(text)) < 0) return 1;
  close(fd);
  setenv("ZQ_REGISTRY_FILE", registryFile, 1);
  setenv("ZQ_CPU_VENDOR", "GenuineIntel", 1);
  if (options.offload) setenv("ZQ_AUDIO_TOPOLOGY", ZQ_SOURCE_DIR "/tools/render/offload_topology.json", 1);

  const int32_t flags = ZQDSPAPI_FLAG_HARDWARE | (options.offload ? 0 : ZQDSPAPI_FLAG_SIMULATION);
  zq::AudioGraph* graph = zq::InitializeGraph(flags, "iSST", "", nullptr, nullptr, 3);
  auto* transport = graph ? dynamic_cast<zq::AudioDspCommEx_iSST*>(graph->Board.transport) : nullptr;
  zq::StreamFormat format{2, 3, 480, 48000, {}, {}};
  std::unique_ptr<SoakDsp> dsp;
  if (options.offload) {
    const zq::emulator::EmulatedDspClient* emulated = zq::emulator::EmulatedDspLibrary();
    if (transport && emulated) dsp = std::make_unique<OffloadedDsp>(emulated);
  } else if (transport && transport->Simulated().Module()) {
    dsp = std::make_unique<SimulatedDsp>(transport->Simulated().Module(), transport);
  }
  if (!dsp) {
    std::fprintf(stderr, "soak: no DSP module on the %s path\n", options.offload ? "offload" : "sim");
    return 1;
  }
  zq::SetIOFormat(graph, &format, &format);
  zq::CreateComponent(graph, 0, 0, 48000, 48000);
  const uint8_t on = 1;
  zq::SetParameter(graph, 0, ZQ_PARAM_IS_ENABLED, 0, &on, 1);  // the graph's enable, sent to the module
  zq::SetParameter(graph, 0, ZQ_IMMERSIVE_ENABLE, 0, &on, 1);  // the immersive component
  zq::HiFi2Board* board = &graph->Board;

  const std::vector<uint32_t> ids = SoakedParams();
  std::mt19937 random(options.seed);
  auto writeParam = [&](uint32_t id, const std::vector<int32_t>& values, int32_t priority) {
    const auto index = static_cast<int32_t>(id);
    zq::HiFi2_Board_WriteValues(board, index, board->paramTable->AddressOf(index), zq::CatalogueRow(index).name,
                                values.data(), static_cast<int32_t>(values.size()), priority);
  };
  auto drain = [&] {
    if (!zq::HiFi2_Board_WaitSent(board, 10.0f)) return false;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (board->runtime->busy.load()) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  };
  // Every record starts tagged 0, so that each one the audio thread runs is checkable.
  std::vector<std::vector<int32_t>> last(zq::kParamCount);
  for (uint32_t id : ids) {
    if (!IsRecord(id)) continue;
    last[id] = MakeValues(id, 0, random);
    writeParam(id, last[id], 0);
  }

  std::atomic<bool> stop{false}, checking{false};
  std::atomic<int64_t> buffers{0}, torn{0};
  std::thread audio([&] {
    std::vector<int32_t> left(480), right(480), record;
    int64_t phase = 0;
    while (!stop.load()) {
      for (int32_t i = 0; i < 480; ++i, ++phase) {
        left[static_cast<size_t>(i)] = static_cast<int32_t>((phase * 7919) % 0x400000 - 0x200000) << 8;
        right[static_cast<size_t>(i)] = -left[static_cast<size_t>(i)];
      }
      int32_t* channels[2] = {left.data(), right.data()};
      zq::BufferList list{channels};
      zq::StreamFormat in = format, out = format;
      zq::ProcessGraph(graph, &list, &in, &out);
      dsp->PlayAfterProcess(left, right);
      // What this buffer ran: the audio side's records (this thread is theirs).
      for (uint32_t id : ids) {
        if (!IsRecord(id) || !checking.load()) continue;
        record.clear();
        for (int32_t word = 0; dsp->RunningWord(id, static_cast<uint32_t>(record.size()), word);) record.push_back(word);
        if (!record.empty() && !Whole(record.data(), static_cast<uint32_t>(record.size()))) {
          if (torn.fetch_add(1) < 5) {
            std::fprintf(stderr, "soak: ParamId %u ran mixed:", id);
            for (size_t k = 0; k < record.size() && k < 20; ++k) std::fprintf(stderr, " %08x", static_cast<uint32_t>(record[k]));
            std::fprintf(stderr, "\n");
          }
        }
      }
      buffers.fetch_add(1);
    }
  });
  if (!drain()) std::fprintf(stderr, "soak: the first writes did not drain\n");
  // Checks start once the audio thread has taken the tagged records over.
  const int64_t first = buffers.load();
  while (buffers.load() < first + 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  checking.store(true);

  const auto start = Clock::now();
  long rssWarm = 0, rssMax = 0;
  for (int64_t i = 0; i < options.writes; ++i) {
    const uint32_t id = ids[random() % ids.size()];
    last[id] = MakeValues(id, static_cast<uint16_t>(1 + i % 0xfffe), random);
    writeParam(id, last[id], static_cast<int32_t>(random() % 10001));
    // Bursts of writes with pauses between them, so that the parameterization thread
    // sends blocks while writes go on rather than one block at the end.
    if (options.burst > 0 && random() % static_cast<uint32_t>(options.burst) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(options.delayMs + 1));
    }
    if (i % 10000 == 0) {
      const long rss = StatusKb("VmRSS");
      if (i == options.writes / 20 || rssWarm == 0) rssWarm = rss;
      if (i >= options.writes / 20 && rss > rssMax) rssMax = rss;
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const bool drained = drain();
  const int64_t seen = buffers.load();
  while (buffers.load() < seen + 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  stop.store(true);
  audio.join();

  // The last value of every parameter reached the module: its image and the records
  // the audio thread runs.
  int mismatches = 0;
  for (uint32_t id : ids) {
    const bool kept = [&] {
      int32_t word = 0;
      return dsp->RunningWord(id, 0, word);
    }();
    for (size_t k = 0; k < last[id].size(); ++k) {
      int32_t imageWord = 0, runWord = 0;
      const auto word = static_cast<uint32_t>(k);
      const bool imageOk = dsp->ImageWord(id, word, imageWord) && imageWord == last[id][k];
      const bool runOk = !kept || (dsp->RunningWord(id, word, runWord) && runWord == last[id][k]);
      if (!imageOk || !runOk) {
        if (mismatches++ < 5) std::fprintf(stderr, "soak: ParamId %u word %zu differs\n", id, k);
      }
    }
  }
  const long rssEnd = StatusKb("VmRSS"), rssPeak = StatusKb("VmHWM");
  if (rssEnd > rssMax) rssMax = rssEnd;
  int32_t received = 0;
  dsp->ImageWord(zq::kParamParamBytesReceived, 0, received);
  const uint64_t transfers = dsp->Transfers();

  zq::DisposeComponent(graph, 0, 0);
  zq::FreeGraph(graph);
  std::remove(registryFile);

  // "Flat": no more than 1 MiB of growth after the first 5% of the writes. A sanitizer's
  // own bookkeeping grows as the run goes on, so under one the figures are shown and
  // not judged.
  const bool flat = kSanitized || rssMax - rssWarm <= 1024;
  std::printf("path                %s\n", options.offload ? "offload (the emulated DSP behind the emulated driver)"
                                                         : "sim (the module in process)");
  std::printf("writes              %" PRId64 " in %.2f s (%.0f writes/s), batching delay %d ms, bursts of %d, seed %u\n",
              options.writes, seconds, static_cast<double>(options.writes) / seconds, options.delayMs, options.burst,
              options.seed);
  std::printf("transfers           %" PRIu64 " parameter blocks, %u value bytes received by the module\n", transfers,
              static_cast<uint32_t>(received));
  std::printf("audio buffers       %" PRId64 " of 480 frames, %" PRId64 " ran a record mixing two writes\n",
              buffers.load(), torn.load());
  std::printf("last values         %s (%zu parameters, %d words differ)%s\n", mismatches ? "DIFFER" : "all reached",
              ids.size(), mismatches, drained ? "" : ", the queue did not drain");
  std::printf("resident memory     %ld kB after warm-up, %ld kB at most after it, %ld kB peak: %s\n", rssWarm, rssMax,
              rssPeak, kSanitized ? "not judged under a sanitizer" : flat ? "flat" : "GREW");
  return (torn.load() == 0 && mismatches == 0 && drained && flat) ? 0 : 1;
}
