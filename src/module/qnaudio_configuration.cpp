// Configuration writes and reads: parameter values copied into and out of the fields
// that the image's address table names.
//
// A write is either one multi-parameter block (module/dsp_params.h has its entries'
// layout) or the values of one parameter whose ParamId is the configuration id. Only
// the first fragment of a write carries data.
#include <algorithm>
#include <cstring>

#include "module/qnaudio_module.h"
#include "platform/clock.h"

namespace intel_adsp::qnaudio {
namespace {

// Counts the bytes of a transfer and notes when the first and the latest one happened.
void CountTransfer(int32_t& counter, int32_t& clockStart, int32_t& clockEnd, uint32_t bytes) {
  const int32_t clock = static_cast<int32_t>(static_cast<uint32_t>(zq::platform::PerformanceCounter()));
  ImageStore(ImageLoad(counter) == 0 ? clockStart : clockEnd, clock);
  ImageAdd(counter, static_cast<int32_t>(bytes));
}

}  // namespace

// The unread rest of a fragment.
struct QNAudioModule::Fragment {
  const uint8_t* data;
  size_t left;

  bool HasWord() const { return left >= sizeof(int32_t); }
  int32_t TakeWord() {
    int32_t word;
    std::memcpy(&word, data, sizeof word);
    Skip(sizeof word);
    return word;
  }
  void Skip(size_t bytes) {
    data += bytes;
    left -= bytes;
  }
};

// Reads the next entry's header (multi-parameter block) or repeats the single
// parameter. False when the fragment cannot hold another header.
bool QNAudioModule::StartEntry(Fragment& data) {
  ConfigurationCursor& c = cursor_;
  if (static_cast<uint32_t>(c.configurationId) == zq::kMultiParameterId) {
    if (data.left < zq::kParamEntryHeaderWords * sizeof(int32_t)) return false;
    const zq::ParamEntryHeader header = zq::ParseParamEntryHeader(data.TakeWord());
    c.currentIndex = header.paramId;
    c.entriesLeft = header.entriesLeft;
    c.total = static_cast<uint32_t>(data.TakeWord());
  } else {
    c.currentIndex = c.configurationId;
    c.entriesLeft = 1;
    c.total = c.totalSize / sizeof(int32_t);
  }
  c.done = 0;
  return true;
}

// Stores the current parameter's values from the fragment, or skips them when the
// ParamId has no field. Values beyond the end of the field are skipped as well: a
// count larger than the field never writes into the fields behind it. Returns the
// value bytes consumed.
uint32_t QNAudioModule::StoreOrSkip(Fragment& data) {
  ConfigurationCursor& c = cursor_;
  const ModuleField field = ResolveParam(*c.image, static_cast<uint32_t>(c.currentIndex));
  uint32_t bytes = 0;
  if (field.words) {
    while (c.done < c.total && data.HasWord()) {
      const int32_t value = data.TakeWord();
      if (c.done < field.wordCount) ImageStore(field.words[c.done], value);
      ++c.done;
      bytes += sizeof(int32_t);
    }
  } else {
    const uint64_t wanted = uint64_t{c.total - c.done} * sizeof(int32_t);
    const size_t skipped = static_cast<size_t>(std::min<uint64_t>(wanted, data.left));
    data.Skip(skipped);
    c.done += static_cast<uint32_t>(skipped / sizeof(int32_t));
    bytes = static_cast<uint32_t>(skipped);
  }
  return bytes;
}

void QNAudioModule::FinishEntry(uint32_t bytes, bool stored) {
  ModuleWords& w = cursor_.image->Words;
  CountTransfer(w.ParamBytesReceived, w.ParamBytesReceivedClockStart, w.ParamBytesReceivedClockEnd, bytes);
  if (stored) MarkParamWritten(static_cast<uint32_t>(cursor_.currentIndex));
}

ModuleStatus QNAudioModule::SetConfiguration(uint32_t configId, FragmentPosition position, uint32_t dataOffsetSize,
                                             const uint8_t* fragment, size_t fragmentSize, uint8_t* /*response*/,
                                             size_t& /*responseSize*/) {
  ImageWriteScope scope;
  ConfigurationCursor& c = cursor_;
  Fragment data{fragment, fragment ? fragmentSize : 0};
  if (IsFirstFragment(position)) {
    c.configurationId = static_cast<int32_t>(configId);
    c.totalSize = dataOffsetSize;
    if (!StartEntry(data)) c.entriesLeft = 0;
  }
  while (c.entriesLeft > 0) {
    const size_t before = data.left;
    const bool hasField = ResolveParam(*c.image, static_cast<uint32_t>(c.currentIndex)).words != nullptr;
    const uint32_t bytes = StoreOrSkip(data);
    FinishEntry(bytes, hasField && bytes > 0);
    // The fragment is used up when the parameter still wants values (a partial word
    // at the end is no value), or when nothing follows it.
    const bool complete = c.done >= c.total;
    if (!complete || !data.HasWord()) break;
    // A repeated single parameter that takes no bytes would repeat forever.
    const bool progressed = data.left != before || static_cast<uint32_t>(c.configurationId) == zq::kMultiParameterId;
    if (!progressed || !StartEntry(data)) break;
  }
  c.entriesLeft = 0;  // later fragments of this write change nothing
  return kModuleSuccess;
}

ModuleStatus QNAudioModule::GetConfiguration(uint32_t configId, FragmentPosition position, uint32_t& dataOffsetSize,
                                             uint8_t* fragment, size_t& fragmentSize) {
  ConfigurationCursor& c = cursor_;
  if (IsFirstFragment(position)) {
    c.readIndex = static_cast<int32_t>(configId);
    c.readDone = 0;
    c.readTotal = 1;
  }
  // Every read returns one word; the caller's buffer must have room for it.
  const size_t room = fragment ? std::min<size_t>(fragmentSize, sizeof(int32_t)) : 0;
  const ModuleField field = ResolveParam(*c.image, static_cast<uint32_t>(c.readIndex));
  uint32_t bytes = 0;
  if (fragment && field.words) {
    while (c.readDone < c.readTotal && (c.readDone + 1) * sizeof(int32_t) <= room) {
      const int32_t value = ImageLoad(field.words[c.readDone]);
      std::memcpy(fragment + c.readDone * sizeof(int32_t), &value, sizeof value);
      ++c.readDone;
      bytes += sizeof(int32_t);
    }
  } else {
    const uint64_t wanted = uint64_t{c.readTotal - c.readDone} * sizeof(int32_t);
    bytes = static_cast<uint32_t>(std::min<uint64_t>(wanted, fragment ? fragmentSize : 0));
  }
  ModuleWords& w = c.image->Words;
  CountTransfer(w.ParamBytesSent, w.ParamBytesSentClockStart, w.ParamBytesSentClockEnd, bytes);
  dataOffsetSize = sizeof(int32_t);
  fragmentSize = sizeof(int32_t);
  return kModuleSuccess;
}

}  // namespace intel_adsp::qnaudio
