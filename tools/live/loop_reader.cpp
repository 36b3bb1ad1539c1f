#include "loop_reader.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace zq::live {
namespace {

constexpr size_t kBlockWords = 2 * static_cast<size_t>(kBlockFrames);

// The reader's pause when the ring is full or held: a block leaves it every 10 ms, and
// it holds 1.28 s, so a few milliseconds cost nothing.
constexpr auto kFullPause = std::chrono::milliseconds(2);

// The longest Start waits for the first read-ahead: far beyond any readable file's
// 1.28 s of conversion.
constexpr auto kFillLimit = std::chrono::seconds(30);

bool LongerThanABlock(int64_t frames, int32_t rate) {
  return std::llround(static_cast<double>(frames) * kSampleRate / rate) >= kBlockFrames;
}

}  // namespace

bool LoopReader::OpenFile(const std::string& path, std::string& error) {
  auto file = std::make_unique<render::SoundReader>();
  if (!file->Open(path, error)) return false;
  if (file->sampleRate() < render::kMinSampleRate || file->sampleRate() > render::kMaxSampleRate) {
    error = path + ": the rate of " + std::to_string(file->sampleRate()) + " Hz is outside the " +
            std::to_string(render::kMinSampleRate) + " to " + std::to_string(render::kMaxSampleRate) +
            " Hz the converter takes";
    return false;
  }
  if (!LongerThanABlock(file->frames(), file->sampleRate())) {
    error = path + ": the input holds less than one 10 ms block";
    return false;
  }
  path_ = path;
  fileChannels_ = file->channels();
  fileRate_ = file->sampleRate();
  file_ = std::move(file);  // the first pass reads from the file as opened
  resampler_ = std::make_unique<render::StreamResampler>(2, fileRate_, kSampleRate);
  passes_.store(1, std::memory_order_relaxed);
  return true;
}

bool LoopReader::OpenWords(std::vector<int32_t> words, std::string& error) {
  if (words.size() < kBlockWords || words.size() % 2 != 0) {
    error = "the input holds less than one 10 ms block";
    return false;
  }
  words_ = std::move(words);
  fileChannels_ = 2;
  passes_.store(1, std::memory_order_relaxed);
  return true;
}

bool LoopReader::Start(std::string& error) {
  pending_.reserve(2 * static_cast<size_t>(kMaxHeldFrames));
  thread_ = std::thread([this] { Run(); });
  const auto deadline = std::chrono::steady_clock::now() + kFillLimit;
  while (ring_->size() < InputRing::capacity()) {
    if (failed_.load(std::memory_order_acquire)) {
      error = problem();
      return false;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      error = "the input could not be read ahead in time";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void LoopReader::Stop() {
  stop_.store(true, std::memory_order_release);
  if (thread_.joinable()) thread_.join();
}

std::string LoopReader::problem() const {
  const std::lock_guard<std::mutex> hold(problemLock_);
  return problem_;
}

void LoopReader::Fail(const std::string& error) {
  {
    const std::lock_guard<std::mutex> hold(problemLock_);
    problem_ = error;
  }
  failed_.store(true, std::memory_order_release);
}

void LoopReader::Run() {
  std::string error;
  while (!stop_.load(std::memory_order_acquire)) {
    if (hold_.load(std::memory_order_acquire) || ring_->size() == InputRing::capacity()) {
      std::this_thread::sleep_for(kFullPause);
      continue;
    }
    while (pending_.size() - pendingAt_ < kBlockWords) {
      if (!Refill(error)) {
        Fail(error);
        return;
      }
    }
    const auto held = static_cast<int64_t>((pending_.size() - pendingAt_) / 2);
    if (held > maxHeld_.load(std::memory_order_relaxed)) maxHeld_.store(held, std::memory_order_relaxed);
    InputBlock* block = ring_->Claim();  // never null: only this thread fills the ring
    std::memcpy(block->words, pending_.data() + pendingAt_, sizeof block->words);
    ring_->Publish();
    pendingAt_ += kBlockWords;
  }
}

bool LoopReader::Refill(std::string& error) {
  // What is left of the last read moves to the front, so the buffer never grows.
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingAt_));
  pendingAt_ = 0;
  if (path_.empty()) {
    const size_t take = std::min(words_.size() - wordsAt_, 2 * static_cast<size_t>(kReadFrames));
    pending_.insert(pending_.end(), words_.begin() + static_cast<std::ptrdiff_t>(wordsAt_),
                    words_.begin() + static_cast<std::ptrdiff_t>(wordsAt_ + take));
    wordsAt_ = wordsAt_ + take == words_.size() ? 0 : wordsAt_ + take;
    return true;
  }
  return RefillFromFile(error);
}

bool LoopReader::RefillFromFile(std::string& error) {
  if (!file_) {
    // A new pass reads the file afresh: a file changed in between plays as it now is.
    file_ = std::make_unique<render::SoundReader>();
    if (!file_->Open(path_, error)) return false;
    if (file_->sampleRate() != fileRate_) {
      error = path_ + ": the file's rate changed while it played";
      return false;
    }
    resampler_ = std::make_unique<render::StreamResampler>(2, fileRate_, kSampleRate);
    passes_.fetch_add(1, std::memory_order_relaxed);
  }
  const auto readFrames = std::max<int64_t>(1, kReadFrames * fileRate_ / kSampleRate);
  const int64_t frames = file_->Read(readFrames, raw_);
  const auto channels = static_cast<size_t>(file_->channels());
  pair_.clear();
  for (int64_t f = 0; f < frames; ++f) {
    const int32_t* frame = &raw_[static_cast<size_t>(f) * channels];
    pair_.push_back(frame[0]);
    pair_.push_back(frame[channels > 1 ? 1 : 0]);
  }
  const bool last = frames == 0;
  if (!resampler_->Process(pair_.data(), static_cast<size_t>(frames), last, pending_, error)) return false;
  if (last) {
    // The pass is converted to its end (the converter flushed): the next begins the
    // file again right after its last frame.
    if (file_->shortRead()) {
      error = path_ + " ended before the frames its header announces";
      return false;
    }
    file_.reset();
    resampler_.reset();
  }
  return true;
}

}  // namespace zq::live
