/*
 * Pulls sound through the effect and writes the result while it runs. RenderStream asks source for
 * 48 kHz blocks, which come from the input through toEffect, and gives its stereo result to sink,
 * which passes it through fromEffect to the writer. The lambdas share the buffers between these
 * stages, and source reports its failures through the common error string. The end has a fixed
 * order: the last resampler is flushed, the sound file closed, a short read ruled out, the meters
 * finished and the levels file closed before the summary is filled.
 */
#include "stream_render.h"

#include <algorithm>

#include "levels_file.h"
#include "loudness.h"
#include "resample.h"
#include "sound_stream.h"

namespace zq::render {
namespace {

constexpr int32_t kEffectRate = 48000;
constexpr int64_t kChunkFrames = 4096;  // frames read at a time

}  // namespace

bool StreamRender(ZelkavHost& host, const Preset& preset, const Automation* automation, const RenderOptions& options,
                  RenderInput& input, const std::vector<int32_t>& inputColumns, RenderOutputs& outputs,
                  RenderSummary& summary, RenderResult& result, std::string& error,
                  const std::function<void(int64_t)>& progress) {
  const int32_t channels = input.channels();
  const int32_t rate = input.sampleRate();
  const int32_t outputRate = options.outputRate;
  // Every name is checked before anything is written (safe_output.h).
  const std::string soundPartial = outputs.Add(options.outputPath);
  const std::string levelsPartial = options.levelsPath.empty() ? "" : outputs.Add(options.levelsPath);
  if (!outputs.error().empty()) {
    error = outputs.error();
    return false;
  }
  SoundWriter writer;
  if (!writer.Open(soundPartial, 2, outputRate, options.format, error, options.container)) {
    error = outputs.Named(error);
    return false;
  }
  LevelsFile levelsFile;
  if (!levelsPartial.empty() && !levelsFile.Open(levelsPartial, inputColumns, 2, error)) {
    error = outputs.Named(error);
    return false;
  }

  LevelMeter levelsIn(channels), levelsEffect(2), levelsOut(2);
  LoudnessMeter loudnessIn(channels, rate), loudnessOut(2, outputRate);
  if (!options.levelsPath.empty()) {
    levelsIn.ReportBlocks(rate, kLevelBlocksPerSecond, levelsFile.InputReport());
    levelsEffect.ReportBlocks(kEffectRate, kLevelBlocksPerSecond, levelsFile.ChainReport());
    levelsOut.ReportBlocks(outputRate, kLevelBlocksPerSecond, levelsFile.OutputReport());
  }

  // File -> 48 kHz: read in chunks, converted, and handed out a block at a time.
  StreamResampler toEffect(channels, rate, kEffectRate), fromEffect(2, kEffectRate, outputRate);
  // chunk holds words at the input's rate, pending 48 kHz words in the input's channels, and
  // converted stereo words at the output's rate.
  std::vector<int32_t> chunk, pending, converted;
  size_t pendingStart = 0;  // words of `pending` already handed out
  bool inputEnded = false;
  const auto readChunk = [&]() -> int64_t {
    bool silence = false;
    const int64_t n = input.Read(kChunkFrames, chunk, silence);
    // The tail is no part of the input's levels: its rows of the levels over time read silence.
    if (n > 0 && !silence) {
      levelsIn.Add(chunk.data(), n);
      loudnessIn.Add(chunk.data(), n);
    }
    return n;
  };
  // Gives fewer than maxFrames only at the input's end or after an error. One chunk may not fill a
  // block: at 96 kHz, 4096 frames read become about 2048, so the loop reads on until enough is
  // pending.
  const BlockSource source = [&](int32_t* out, int32_t maxFrames) -> int32_t {
    const auto wanted = static_cast<size_t>(maxFrames) * static_cast<size_t>(channels);
    while (pending.size() - pendingStart < wanted && !inputEnded && error.empty()) {
      const int64_t n = readChunk();
      // The read that returns 0 also tells the resampler to release what it holds back. The loop
      // then stops for good, so this happens once.
      inputEnded = n == 0;
      if (!toEffect.Process(chunk.data(), static_cast<size_t>(n), inputEnded, pending, error)) return 0;
    }
    const size_t take = std::min(wanted, pending.size() - pendingStart);
    std::copy_n(pending.begin() + static_cast<std::ptrdiff_t>(pendingStart), take, out);
    pendingStart += take;
    // Erasing moves the remaining words to the front, so it waits for more than 65536 used words,
    // about 10900 frames of six channels. Without it pending would grow with the file.
    if (pendingStart > (size_t{1} << 16)) {  // drop what was handed out, now and then
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(pendingStart));
      pendingStart = 0;
    }
    return static_cast<int32_t>(take / static_cast<size_t>(channels));
  };
  // 48 kHz -> the output: measured, converted, measured again as written.
  const WrittenMeters measured{&levelsOut, &loudnessOut};
  const auto deliver = [&](std::string& why) {
    const auto frames = static_cast<int64_t>(converted.size() / 2);
    const bool written = writer.Write(converted.data(), frames, why, measured);
    // Process appends to its output, so words left here would be written again with the next
    // block.
    converted.clear();
    return written;
  };
  const BlockSink sink = [&](const int32_t* stereo, int32_t frames, std::string& why) {
    levelsEffect.Add(stereo, frames);
    return fromEffect.Process(stereo, static_cast<size_t>(frames), false, converted, why) && deliver(why);
  };
  // Errors from closing are dropped so that the first reason is the one reported. The writer may
  // already be closed by then; a second Close does nothing.
  const auto fail = [&](const std::string& message) {
    std::string ignored;
    writer.Close(ignored);
    levelsFile.Close(ignored);
    error = outputs.Named(message);
    return false;
  };
  const bool rendered =
      RenderStream(host, preset, channels, source, sink, result, error, progress, options.mode, automation);
  // A failed conversion in source returns 0 frames, just as the end of the input does, so error is
  // checked even when the render reports success.
  if (!rendered || !error.empty()) return fail(error);
  // The empty last call brings out the frames fromEffect still holds; without it the output would
  // lose its end.
  if (!fromEffect.Process(nullptr, 0, true, converted, error) || !deliver(error) || !writer.Close(error)) {
    return fail(error);
  }
  // Only now is it known how many frames the file really delivered.
  if (input.fromFile() && input.reader().shortRead()) {
    return fail(options.inputPath + " is truncated: it ended before the " + std::to_string(input.frames()) +
                " frames its header announces");
  }
  // The meters report their blocks into levelsFile, so they finish before it closes.
  levelsIn.FinishBlocks();
  levelsEffect.FinishBlocks();
  levelsOut.FinishBlocks();
  if (!levelsFile.Close(error)) return fail(error);

  summary.input = {channels, rate, levelsIn.Levels(), loudnessIn.Result()};
  summary.output = {2, outputRate, levelsOut.Levels(), loudnessOut.Result()};
  // Clipping happens in the graph (its final saturation, at 48000 Hz) or in the
  // conversion back: a sample at full scale in either counts.
  const std::vector<ChannelLevel> levelsChain = levelsEffect.Levels();
  // The larger count is taken, not the sum, since one peak can clip at both stages: 5 in the chain
  // and 3 in the output give 5.
  for (size_t c = 0; c < summary.output.levels.size(); ++c) {
    summary.output.levels[c].clipped = std::max(summary.output.levels[c].clipped, levelsChain[c].clipped);
  }
  if (input.fromFile()) {
    summary.layoutNote = input.reader().layoutNote;
    summary.clippedOnRead = input.reader().clippedOnRead;
    summary.fileLevels = input.reader().FileLevels();
  }
  return true;
}

}  // namespace zq::render
