/*
 * Turns the finished RenderSummary into text lines for a terminal or into a JSON object. Both
 * formatters only read the record and keep nothing between calls, so they can run in either order
 * or more than once. The text is appended line by line, and a line that depends on an optional
 * part of the record is left out when that part is empty. The JSON writes null for several unknown
 * values, so their keys stay present. The small helpers above them hold the wording and the level
 * floor, which keeps infinities out of the JSON while the text may say "-inf".
 */
#include "summary.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "levels_file.h"

namespace zq::render {
namespace {

// Latency and framesRendered count samples at this rate, whatever the rates of the two files. Some
// text lines below spell 48000 or 48.0 out and must change along with it.
constexpr int32_t kEffectRate = 48000;

// printf into a string: the summary's lines keep the widths they always had.
std::string Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// vsnprintf keeps at most 1023 characters plus the terminator and drops the rest. Variadic
// arguments are not converted, so callers pass strings as c_str() and cast int64_t to long long to
// match %lld.
std::string Line(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Only 1 takes the singular, so 0 reads "0 channels".
std::string ChannelCount(int32_t channels) {
  return std::to_string(channels) + (channels == 1 ? " channel" : " channels");
}

// The switch has no default, so a compiler can warn when a RenderMode is added and not handled
// here. Host breaks out to the final return, which also gives the function a result for a value
// outside the enum.
const char* ModeText(RenderMode mode) {
  switch (mode) {
    case RenderMode::Simulation: return "sim (in-process DSP module)";
    case RenderMode::Offload: return "offload (emulated driver's DSP)";
    case RenderMode::Board: return "board (the emulated Realtek board's DSP module)";
    case RenderMode::Host: break;
  }
  return "host";
}

// Short words for the JSON's "mode" key, kept apart from ModeText so that the wording for people
// can change without altering the JSON.
const char* ModeName(RenderMode mode) {
  switch (mode) {
    case RenderMode::Simulation: return "sim";
    case RenderMode::Offload: return "offload";
    case RenderMode::Board: return "board";
    case RenderMode::Host: break;
  }
  return "host";
}

std::string LoudnessText(const Loudness& l) {
  return l.integratedLufs ? Line("%.2f LUFS", *l.integratedLufs) : std::string("below the gate (silence)");
}

std::string PeakText(double dbtp) { return std::isfinite(dbtp) ? Line("%.2f dBTP", dbtp) : std::string("-inf dBTP"); }

// Builds the subject and verb of the warning: {3, 5, 6, 7, 8} gives "channels 3, 5 to 8 are" and
// {2} gives "channel 2 is". Runs are found only between neighbours, so the list must be ascending.
// The caller checks that it is not empty.
std::string Unheard(const RenderSummary& s) {
  const std::vector<int32_t>& u = s.unheardChannels;
  std::string which;
  for (size_t i = 0; i < u.size(); ++i) {
    // A run of channels reads "5 to 8".
    size_t end = i;
    while (end + 1 < u.size() && u[end + 1] == u[end] + 1) ++end;
    if (!which.empty()) which += ", ";
    which += end > i ? std::to_string(u[i]) + " to " + std::to_string(u[end]) : std::to_string(u[i]);
    // Continues from the run's last entry; the loop's ++i then steps to the first channel after
    // it.
    i = end;
  }
  // Number follows the count of channels, not of runs: {5, 6} is one run but still "channels 5 to
  // 6 are".
  return (u.size() == 1 ? "channel " + which + " is" : "channels " + which + " are");
}

// Both -inf and finite values under the floor come out as the floor. Without this, nlohmann::json
// would write a non-finite level as null.
double Floored(double db) { return std::isfinite(db) ? std::max(db, kLevelFloorDb) : kLevelFloorDb; }

// perChannel decides only whether the "clipped" total is added; the peak and rms arrays hold one
// entry per channel either way. The input passes false because its clipping is reported as
// "clipped_on_read".
nlohmann::json StreamJson(const RenderSummary::Stream& stream, bool perChannel) {
  nlohmann::json j = {{"channels", stream.channels}, {"rate", stream.rate}};
  j["integrated_lufs"] = stream.loudness.integratedLufs ? nlohmann::json(*stream.loudness.integratedLufs) : nullptr;
  j["true_peak_dbtp"] = Floored(stream.loudness.truePeakDbtp);
  nlohmann::json peaks = nlohmann::json::array(), rms = nlohmann::json::array();
  int64_t clipped = 0;
  for (const ChannelLevel& l : stream.levels) {
    peaks.push_back(Floored(l.peakDb));
    rms.push_back(Floored(l.rmsDb));
    clipped += l.clipped;
  }
  j["peak_dbfs"] = peaks;
  j["rms_dbfs"] = rms;
  if (perChannel) j["clipped"] = clipped;
  return j;
}

}  // namespace

// The same sum that StreamJson writes as the output's "clipped", so the text's warning and the
// JSON agree.
int64_t RenderSummary::Clipped() const {
  int64_t clipped = 0;
  for (const ChannelLevel& l : output.levels) clipped += l.clipped;
  return clipped;
}

// Labels are padded to 12 columns so that the values line up; a new line should keep that width.
std::string FormatSummaryText(const RenderSummary& s) {
  std::string t;
  // Length of the input without the tail: 96000 frames at 48000 Hz give 2.00 s. A rate of 0 gives
  // 0 instead of a division by zero.
  const double audioSeconds = s.input.rate > 0 ? static_cast<double>(s.inputFrames) / s.input.rate : 0;
  t += Line("input:      %s (%s, %d Hz)\n", s.inputPath.empty() ? "built-in demo" : s.inputPath.c_str(),
            ChannelCount(s.input.channels).c_str(), s.input.rate);
  // "24" becomes "24-bit" while "float" stays as it is; the container is named only when it is not
  // WAV.
  const std::string samples = (s.format == "float" ? std::string("float") : s.format + "-bit") +
                              (s.container == Container::Wav ? "" : std::string(" ") + ContainerName(s.container));
  t += Line("output:     %s (%s, %d Hz, %s)%s\n", s.outputPath.c_str(), ChannelCount(s.output.channels).c_str(),
            s.output.rate, samples.c_str(), s.replacing ? ", replacing the file that was there" : "");
  if (!s.layoutNote.empty()) t += Line("layout:     %s (the file's channel mask)\n", s.layoutNote.c_str());
  if (!s.resamplerName.empty()) t += Line("resampler:  %s, through the effect's 48000 Hz\n", s.resamplerName.c_str());
  t += Line("frames:     %lld (%.2f s)", static_cast<long long>(s.inputFrames), audioSeconds);
  if (s.tailMs > 0) t += Line(", then a tail of %.0f ms", s.tailMs);
  t += "\n";
  t += "peak in:    " + FormatPerChannel(s.input.levels, &ChannelLevel::peakDb) + "\n";
  t += "rms in:     " + FormatPerChannel(s.input.levels, &ChannelLevel::rmsDb) + "\n";
  t += "peak out:   " + FormatPerChannel(s.output.levels, &ChannelLevel::peakDb) + "\n";
  t += "rms out:    " + FormatPerChannel(s.output.levels, &ChannelLevel::rmsDb) + "\n";
  t += "clipped:    " + FormatClipped(s.output.levels) + "\n";
  t += "loudness:   in " + LoudnessText(s.input.loudness) + ", out " + LoudnessText(s.output.loudness) +
       " (integrated, gated)\n";
  t += "true peak:  in " + PeakText(s.input.loudness.truePeakDbtp) + ", out " + PeakText(s.output.loudness.truePeakDbtp) +
       "\n";
  if (s.clippedOnRead > 0) {
    // The levels above are those the effect received; the file's own go beyond them.
    t += Line("warning:    %lld input samples beyond full scale were clipped on reading; the levels above are "
              "after that clipping, the file's own are peak %s, rms %s\n",
              static_cast<long long>(s.clippedOnRead), FormatPerChannel(s.fileLevels, &ChannelLevel::peakDb).c_str(),
              FormatPerChannel(s.fileLevels, &ChannelLevel::rmsDb).c_str());
  }
  if (s.Clipped() > 0) {
    t += Line("warning:    %lld output samples clipped; lower input_gain_db or output_gain_db, or the limiter's "
              "threshold (docs/presets.md, levels)\n",
              static_cast<long long>(s.Clipped()));
  }
  if (!s.unheardChannels.empty()) {
    t += "warning:    input " + Unheard(s) + " not heard: " + s.unheardReason + "\n";
  }
  // framesRendered is divided by the effect's rate, not the output file's: 240000 frames print as
  // 5.00 s.
  if (s.lateAutomationChanges > 0) {
    t += Line("warning:    %lld automation changes fall at or after the end (%.2f s) and were not made\n",
              static_cast<long long>(s.lateAutomationChanges), static_cast<double>(s.framesRendered) / kEffectRate);
  }
  // 48 samples make a millisecond, so 480 samples print as 10.00 ms. The hint about --tail appears
  // only when there is latency and no tail was rendered.
  t += Line("latency:    %d samples at 48000 Hz (%.2f ms)%s\n", s.latencySamples, s.latencySamples / 48.0,
            s.latencySamples && s.tailMs == 0 ? "; --tail MS keeps the ring-out" : "");
  t += Line("time:       %.3f s (reading, converting, rendering, writing)\n", s.wallSeconds);
  // Seconds of input per second of work: 10 s done in 2 s prints 5.0x. The test avoids dividing by
  // zero.
  if (s.wallSeconds > 0) t += Line("realtime:   %.1fx\n", audioSeconds / s.wallSeconds);
  t += Line("mode:       %s\n", ModeText(s.mode));
  if (s.mode == RenderMode::Offload) t += Line("platform:   %s\n", s.platformName.c_str());
  t += Line("parameters: %lld calls (%lld by the automation)\n", static_cast<long long>(s.parameterCalls),
            static_cast<long long>(s.automationCalls));
  if (s.module) t += FormatModuleCounters(*s.module);
  if (s.offload) t += FormatOffloadStatistics(*s.offload);
  // 0 is a real count and is printed; only the negative "unknown" value drops the line.
  if (s.parameterBytesSent >= 0) {
    t += Line("DSP link:   %lld parameter bytes queued\n", static_cast<long long>(s.parameterBytesSent));
  }
  return t;
}

nlohmann::json SummaryJson(const RenderSummary& s) {
  nlohmann::json j;
  // This assigns the whole object, so it must come before the keys added to j["input"] below,
  // which it would otherwise wipe out. The output follows the same order.
  j["input"] = StreamJson(s.input, false);
  j["input"]["path"] = s.inputPath.empty() ? nullptr : nlohmann::json(s.inputPath);
  j["input"]["frames"] = s.inputFrames;
  j["input"]["clipped_on_read"] = s.clippedOnRead;
  if (!s.layoutNote.empty()) j["input"]["layout"] = s.layoutNote;
  if (s.clippedOnRead > 0) {
    // The file's own levels, before the clipping on reading that the levels above follow.
    RenderSummary::Stream file{s.input.channels, s.input.rate, s.fileLevels, {}};
    // The loudness in `file` is only a default, so just the two level arrays are copied from the
    // result.
    const nlohmann::json own = StreamJson(file, false);
    j["input"]["file_peak_dbfs"] = own["peak_dbfs"];
    j["input"]["file_rms_dbfs"] = own["rms_dbfs"];
  }
  j["output"] = StreamJson(s.output, true);
  j["output"]["path"] = s.outputPath;
  j["output"]["format"] = s.format;
  j["output"]["container"] = ContainerName(s.container);
  j["output"]["replaced"] = s.replacing;
  // The array is written even when empty; the reason joins it only when there is something to
  // explain.
  j["unheard_channels"] = s.unheardChannels;
  if (!s.unheardChannels.empty()) j["unheard_reason"] = s.unheardReason;
  j["latency_samples"] = s.latencySamples;
  j["latency_rate"] = kEffectRate;
  j["tail_ms"] = s.tailMs;
  j["resampler"] = s.resamplerName.empty() ? nullptr : nlohmann::json(s.resamplerName);
  j["late_automation_changes"] = s.lateAutomationChanges;
  j["seconds"] = s.wallSeconds;
  j["mode"] = ModeName(s.mode);
  if (s.mode == RenderMode::Offload) j["platform"] = s.platformName;
  j["parameter_calls"] = s.parameterCalls;
  j["automation_calls"] = s.automationCalls;
  j["parameter_bytes_queued"] = s.parameterBytesSent >= 0 ? nlohmann::json(s.parameterBytesSent) : nullptr;
  if (s.module) {
    const ModuleCounters& m = *s.module;
    // Turns a linear meter into decibels: 0.5 gives about -6.02. Zero or less goes straight to the
    // floor, since log10 has no finite value there.
    const auto db = [](float v) { return v > 0 ? Floored(20.0 * std::log10(static_cast<double>(v))) : kLevelFloorDb; };
    const uint32_t v = m.moduleVersion;
    j["module"] = {{"version", std::to_string(v & 0xff) + "." + std::to_string((v >> 8) & 0xff) + "." +
                                   std::to_string((v >> 16) & 0xff) + "." + std::to_string(v >> 24)},
                   {"last_buffer_frames", m.frameCount},
                   {"counter_ticks", m.cycleCount},
                   {"parameter_bytes_received", m.bytesReceived},
                   {"meters_in_dbfs", {db(m.inputMeters[0]), db(m.inputMeters[1])}},
                   {"meters_out_dbfs", {db(m.outputMeters[0]), db(m.outputMeters[1])}}};
  }
  if (s.offload) {
    const OffloadStatistics& o = *s.offload;
    j["driver"] = {{"parameter_blocks", o.parameterBlocks},
                   {"parameter_bytes", o.parameterBytes},
                   {"reads_answered", o.parameterReads},
                   {"offload_frames", o.offloadFrames}};
  }
  return j;
}

}  // namespace zq::render
