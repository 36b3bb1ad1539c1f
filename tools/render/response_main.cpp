// zelkav-response: measures the effect's impulse responses through Zelkav64's exports
// (response_set.h) for a preset and writes them as a table that tools/plot draws.
//
//   zelkav-response [--preset FILE] [--length N] [--library PATH] -o RESPONSES.tsv
//
// The file starts with '#' lines (the rate, the impulses, the equaliser bands as
// "# eqK = type frequency q gain"), then a line of names and one line per sample.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "render_outputs.h"
#include "response_set.h"

namespace {

using namespace zq::render;

int Usage() {
  std::fprintf(stderr, "usage: zelkav-response [--preset FILE] [--length N] [--library PATH] -o RESPONSES.tsv\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string presetPath, libraryPath, outputPath;
  int32_t length = kPlotResponseLength;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if ((arg == "-o" || arg == "--output") && hasValue) {
      outputPath = argv[++i];
    } else if (arg == "--preset" && hasValue) {
      presetPath = argv[++i];
    } else if (arg == "--library" && hasValue) {
      libraryPath = argv[++i];
    } else if (arg == "--length" && hasValue) {
      length = std::atoi(argv[++i]);
      if (length < 256 || length > 1 << 20) return Usage();
    } else {
      return Usage();
    }
  }
  if (outputPath.empty()) return Usage();

  Preset preset;
  std::string error;
  ParsePreset(kDefaultPresetText, preset, error);
  if (!presetPath.empty()) {
    std::ifstream in(presetPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in || !ParsePreset(text.str(), preset, error)) {
      std::fprintf(stderr, "zelkav-response: %s: %s\n", presetPath.c_str(), in ? error.c_str() : "cannot read it");
      return 1;
    }
  }
  ZelkavHost host(libraryPath);
  std::vector<Response> responses;
  if (!host.error().empty() || !MeasureResponses(host, preset, length, responses, error)) {
    std::fprintf(stderr, "zelkav-response: %s\n", host.error().empty() ? error.c_str() : host.error().c_str());
    return 1;
  }

  // Written beside its name and given it when whole, under the renderer's output rules.
  RenderOutputs outputs;
  const std::string partial = outputs.Add(outputPath);
  if (partial.empty()) {
    std::fprintf(stderr, "zelkav-response: %s\n", outputs.error().c_str());
    return 1;
  }
  errno = 0;
  std::ofstream out(partial);
  out << "# zelkav-response: impulse responses through ZQDSPAPI_Process at 48000 Hz, half the difference of impulses"
      << " of +" << kImpulseAmplitude << " and -" << kImpulseAmplitude << " of full scale, " << length << " samples\n";
  for (int k = 0; k < 6; ++k) {
    const EqualiserBand& b = (*preset.equaliser)[k];
    out << "# eq" << k + 1 << " = " << b.type << ' ' << b.frequencyHz << ' ' << b.q << ' ' << b.gainDb << '\n';
  }
  for (size_t r = 0; r < responses.size(); ++r) out << (r ? "\t" : "") << responses[r].name;
  out << '\n';
  char number[32];
  for (int32_t i = 0; i < length; ++i) {
    for (size_t r = 0; r < responses.size(); ++r) {
      std::snprintf(number, sizeof number, "%s%.10g", r ? "\t" : "", responses[r].values[static_cast<size_t>(i)]);
      out << number;
    }
    out << '\n';
  }
  out.close();
  if (!out || !outputs.Commit(error)) {
    std::fprintf(stderr, "zelkav-response: %s\n",
                 out ? error.c_str() : ("cannot write " + outputPath + ": " + SystemReason(errno)).c_str());
    return 1;
  }
  std::printf("%zu responses of %d samples written to %s\n", responses.size(), length, outputPath.c_str());
  return 0;
}
