// The live engine's input in constant memory: the reader streams the file into a ring
// of a fixed read-ahead, the loop's seam is the file's end followed by its start, a
// long file is read through without the reader holding more than its bound, and a
// reader that falls behind is counted by the audio thread, never waited for.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "live_run.h"
#include "loop_reader.h"
#include "sound_stream.h"
#include "support/test_environment.h"

namespace zq::live {
namespace {

// Writes interleaved words (low 8 bits zero) as a sound file.
void WriteFile(const std::string& path, const std::vector<int32_t>& words, int32_t channels, int32_t rate,
               const char* format, render::Container container = render::Container::Wav) {
  render::SoundWriter writer;
  std::string error;
  ASSERT_TRUE(writer.Open(path, channels, rate, format, error, container)) << error;
  ASSERT_TRUE(writer.Write(words.data(), static_cast<int64_t>(words.size()) / channels, error)) << error;
  ASSERT_TRUE(writer.Close(error)) << error;
}

// `frames` stereo frames from the reader's ring as it fills, left and right interleaved.
std::vector<int32_t> Drain(LoopReader& reader, size_t frames) {
  std::vector<int32_t> words;
  words.reserve(2 * frames + 2 * kBlockFrames);
  while (words.size() < 2 * frames) {
    if (const InputBlock* block = reader.ring().Peek()) {
      words.insert(words.end(), std::begin(block->words), std::end(block->words));
      reader.ring().Release();
    } else {
      EXPECT_EQ(reader.problem(), "");
      if (!reader.problem().empty()) break;
      std::this_thread::yield();
    }
  }
  return words;
}

TEST(LoopReaderTest, TheSeamIsTheFilesEndFollowedByItsStart) {
  // 1000 frames, not a whole number of blocks: every seam falls inside a block, at a
  // different place. Each frame is told apart by its value.
  test::TempDir dir;
  constexpr int32_t kFrames = 1000;
  std::vector<int32_t> file;
  for (int32_t f = 0; f < kFrames; ++f) file.insert(file.end(), {(f + 1) * 256, -(f + 1) * 512});
  const std::string path = dir.File("ramp.wav");
  WriteFile(path, file, 2, kSampleRate, "24");

  LoopReader reader;
  std::string error;
  ASSERT_TRUE(reader.OpenFile(path, error)) << error;
  ASSERT_TRUE(reader.Start(error)) << error;
  const std::vector<int32_t> words = Drain(reader, 7 * kFrames + 123);
  for (size_t f = 0; f < words.size() / 2; ++f) {
    const size_t at = f % kFrames;
    ASSERT_EQ(words[2 * f], file[2 * at]) << "frame " << f;
    ASSERT_EQ(words[2 * f + 1], file[2 * at + 1]) << "frame " << f;
  }
  EXPECT_GE(reader.passes(), 8u);
}

TEST(LoopReaderTest, AConvertedFileLoopsWithThePeriodOfItsConvertedLength) {
  // 8 kHz mono: each pass converts to six times the frames, a centred pair, and every
  // pass is the same (the converter starts afresh and is flushed at the file's end).
  test::TempDir dir;
  constexpr int32_t kFrames = 1234, kConverted = 6 * kFrames;
  std::vector<int32_t> file;
  for (int32_t f = 0; f < kFrames; ++f) {
    file.push_back(static_cast<int32_t>(std::lround(0.4 * std::sin(2 * M_PI * 300.0 * f / 8000) * 8388607)) * 256);
  }
  const std::string path = dir.File("tone.wav");
  WriteFile(path, file, 1, 8000, "24");

  LoopReader reader;
  std::string error;
  ASSERT_TRUE(reader.OpenFile(path, error)) << error;
  ASSERT_TRUE(reader.Start(error)) << error;
  const std::vector<int32_t> words = Drain(reader, 3 * kConverted);
  int64_t loud = 0;
  for (size_t f = 0; f + kConverted < words.size() / 2; ++f) {
    ASSERT_EQ(words[2 * f], words[2 * f + 1]) << "frame " << f;
    ASSERT_EQ(words[2 * f], words[2 * (f + kConverted)]) << "frame " << f;
    loud += std::abs(words[2 * f]) > (1 << 28);
  }
  EXPECT_GT(loud, kConverted / 2);  // the tone, not silence, came through
}

TEST(LoopReaderTest, ALongFileIsReadThroughWithinTheReadAhead) {
  // Five minutes at 8 kHz mono, in a FLAC file of a few hundred kilobytes: read through
  // twice as fast as the reader goes, it never holds more than its bound.
  static_assert(InputRing::capacity() * kBlockFrames <= 2 * kSampleRate, "at most two seconds read ahead");
  test::TempDir dir;
  constexpr int32_t kRate = 8000, kFrames = 5 * 60 * kRate;
  std::vector<int32_t> file(kFrames);
  for (int32_t f = 0; f < kFrames; ++f) {
    const double t = static_cast<double>(f) / kRate;
    file[f] = static_cast<int32_t>(std::lround(0.3 * std::sin(2 * M_PI * 250.0 * t) * 8388607)) * 256;
  }
  const std::string path = dir.File("long.flac");
  WriteFile(path, file, 1, kRate, "24", render::Container::Flac);

  LoopReader reader;
  std::string error;
  ASSERT_TRUE(reader.OpenFile(path, error)) << error;
  ASSERT_TRUE(reader.Start(error)) << error;
  constexpr size_t kConverted = 6 * static_cast<size_t>(kFrames);
  size_t taken = 0;
  std::vector<int32_t> start, again;
  while (taken < kConverted + 4 * kBlockFrames) {
    const InputBlock* block = reader.ring().Peek();
    if (!block) {
      ASSERT_EQ(reader.problem(), "");
      std::this_thread::yield();
      continue;
    }
    EXPECT_LE(reader.maxHeldFrames(), kMaxHeldFrames);
    std::vector<int32_t>& into = taken < kConverted ? start : again;
    if (into.size() < 2 * 3 * static_cast<size_t>(kBlockFrames)) {
      into.insert(into.end(), std::begin(block->words), std::end(block->words));
    }
    reader.ring().Release();
    taken += kBlockFrames;
  }
  EXPECT_EQ(reader.passes(), 2u);
  EXPECT_LE(reader.maxHeldFrames(), kMaxHeldFrames);
  // kConverted is a whole number of blocks, so the second pass starts on a block.
  ASSERT_EQ(kConverted % kBlockFrames, 0u);
  EXPECT_EQ(again, start);
}

TEST(LoopReaderTest, RefusesAnInputItCannotLoop) {
  test::TempDir dir;
  const std::string shortPath = dir.File("short.wav");
  WriteFile(shortPath, std::vector<int32_t>(2 * 400, 0), 2, 44100, "24");  // 9 ms at 44.1 kHz
  struct Case {
    const char* name;
    std::string path;
    const char* error;
  };
  for (const Case& c : {Case{"shorter than a block once converted", shortPath, "less than one 10 ms block"},
                        Case{"missing", dir.File("none.wav"), "none.wav"}}) {
    LoopReader reader;
    std::string error;
    EXPECT_FALSE(reader.OpenFile(c.path, error)) << c.name;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
  }
}

class LiveStreamingTest : public LiveEngineTest {};

TEST_F(LiveStreamingTest, ABlockTheReaderDidNotSupplyIsCountedAndPlayedAsSilenceNotWaitedFor) {
  // The reader is held once its read-ahead is full: the audio thread plays the ring out
  // at its own pace, then every further block is starved, counted and silent. Let go,
  // the reader catches up and the tone returns with the count standing still.
  constexpr size_t kRing = InputRing::capacity(), kBlocks = kRing + 160;
  LiveRun run(host_, ToneOptions(render::RenderMode::Host, kBlocks), [](LiveEngine& engine) {
    engine.reader().Hold(true);
    engine.RunAudio();
  });
  run.Take(kRing + 40);
  run.engine().reader().Hold(false);
  const std::vector<LiveBlock>& blocks = run.Finish();
  ASSERT_EQ(blocks.size(), kBlocks);
  const double tone = LevelDb(blocks[10]);
  EXPECT_GT(tone, -20.0);
  for (size_t i = 0; i < kRing + 40; ++i) {
    EXPECT_EQ(blocks[i].header.starvedBlocks, i < kRing ? 0u : i + 1 - kRing) << "block " << i;
    if (i >= kRing + 5) {
      EXPECT_LT(LevelDb(blocks[i]), tone - 60) << "block " << i;
    }
  }
  // Caught up well before the end: the last blocks are the tone, the count unchanged.
  const uint32_t starved = blocks.back().header.starvedBlocks;
  EXPECT_GE(starved, 40u);
  for (size_t i = kBlocks - 20; i < kBlocks; ++i) {
    EXPECT_EQ(blocks[i].header.starvedBlocks, starved) << "block " << i;
    EXPECT_NEAR(LevelDb(blocks[i]), tone, 0.5) << "block " << i;
  }
}

TEST_F(LiveStreamingTest, TheEnginePlaysAFileItStreams) {
  // A 44.1 kHz file through the reader and the converter to the graph, a bounded run.
  test::TempDir dir;
  std::vector<int32_t> file;
  for (int32_t f = 0; f < 44100; ++f) {
    const auto w = static_cast<int32_t>(std::lround(0.25 * std::sin(2 * M_PI * 1000.0 * f / 44100) * 8388607)) * 256;
    file.insert(file.end(), {w, w});
  }
  const std::string path = dir.File("tone.wav");
  WriteFile(path, file, 2, 44100, "24");
  EngineOptions options = ToneOptions(render::RenderMode::Host, 150);
  options.loop.clear();
  options.inputPath = path;
  LiveRun run(host_, options);
  const std::vector<LiveBlock>& blocks = run.Finish();
  ASSERT_EQ(blocks.size(), 150u);
  EXPECT_EQ(blocks.back().header.starvedBlocks, 0u);
  EXPECT_LE(run.engine().reader().maxHeldFrames(), kMaxHeldFrames);
  // The tone at the engine's rate: the same level the 48 kHz tone gives, past the seam.
  for (size_t i = 5; i < blocks.size(); ++i) EXPECT_NEAR(LevelDb(blocks[i]), LevelDb(blocks[5]), 0.5) << i;
  EXPECT_GT(LevelDb(blocks[5]), -20.0);
}

}  // namespace
}  // namespace zq::live
