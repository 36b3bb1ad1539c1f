#pragma once
// A DSP transport that records every parameter block it is given and answers reads
// from a table. Its state lives in a shared TransportLog that outlives the transport,
// so a test can still look at it after the board link deleted the transport. A gate
// lets a test hold the parameterization thread inside SetParameters.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "diag/trace_target.h"
#include "transport/audio_dsp_comm.h"
#include "transport/transport_factory.h"

namespace zq::test {

struct SentBlock {
  uint32_t id;
  std::vector<int32_t> words;
};

struct TransportLog {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<SentBlock> sends;
  std::map<uint32_t, int32_t> answers;  // GetParameters: id -> 4-byte answer
  bool answerEveryId = false;           // ids without an answer read as the id
  std::map<uint32_t, int> reads;
  bool gateClosed = false;
  int held = 0;  // senders waiting at the gate
  bool destroyed = false;
  TransportRequest request{};
  int constructed = 0;
  DBG_TRACE* logTarget = nullptr;
  // Sends log through the trace the transport was created with once they return, as
  // the ACP transport does after each driver call.
  bool logSendsToCreatorTrace = false;

  void CloseGate() {
    std::lock_guard g(lock);
    gateClosed = true;
  }
  void OpenGate() {
    std::lock_guard g(lock);
    gateClosed = false;
    changed.notify_all();
  }
  bool WaitHeld(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::unique_lock g(lock);
    return changed.wait_for(g, timeout, [&] { return held > 0; });
  }
  bool WaitDestroyed(std::chrono::milliseconds timeout) {
    std::unique_lock g(lock);
    return changed.wait_for(g, timeout, [&] { return destroyed; });
  }
  void Answer(uint32_t id, int32_t value) {
    std::lock_guard g(lock);
    answers[id] = value;
  }
  void AnswerVersion(uint8_t major, uint8_t minor, uint8_t revision, uint8_t build) {
    const uint8_t bytes[4] = {major, minor, revision, build};
    int32_t value = 0;
    std::memcpy(&value, bytes, 4);
    Answer(8, value);
  }
  std::vector<SentBlock> Sends() {
    std::lock_guard g(lock);
    return sends;
  }
  int Reads(uint32_t id) {
    std::lock_guard g(lock);
    return reads[id];
  }
};

constexpr int32_t kElementNotFound = static_cast<int32_t>(0x80070490);

class RecordingTransport : public IAudioDspCommEx {
 public:
  explicit RecordingTransport(std::shared_ptr<TransportLog> log, DBG_TRACE* creatorTrace = nullptr)
      : log_(std::move(log)), creatorTrace_(creatorTrace) {}
  ~RecordingTransport() override {
    std::lock_guard g(log_->lock);
    log_->destroyed = true;
    log_->changed.notify_all();
  }
  void SetLogTarget(DBG_TRACE* trace) override {
    std::lock_guard g(log_->lock);
    log_->logTarget = trace;
  }
  int32_t SetParameters(uint32_t id, const void* data, uint32_t size) override {
    std::unique_lock g(log_->lock);
    SentBlock block{id, std::vector<int32_t>(size / 4)};
    std::memcpy(block.words.data(), data, size / 4 * 4);
    log_->sends.push_back(std::move(block));
    ++log_->held;
    log_->changed.notify_all();
    log_->changed.wait(g, [&] { return !log_->gateClosed; });
    --log_->held;
    if (log_->logSendsToCreatorTrace) ZQ_TRACE(creatorTrace_, L"Sent parameter with ID %i.\n", static_cast<int32_t>(id));
    return 0;
  }
  int32_t GetParameters(uint32_t id, void* output, uint32_t size) override {
    std::lock_guard g(log_->lock);
    ++log_->reads[id];
    auto it = log_->answers.find(id);
    int32_t value = static_cast<int32_t>(id);
    if (it != log_->answers.end()) {
      value = it->second;
    } else if (!log_->answerEveryId) {
      return kElementNotFound;
    }
    std::memcpy(output, &value, size < 4 ? size : 4);
    return 0;
  }
  int32_t ProcessAudio(const int32_t*, int32_t*, uint32_t) override { return 0; }

 private:
  std::shared_ptr<TransportLog> log_;
  DBG_TRACE* creatorTrace_;
};

}  // namespace zq::test
