#include "board_software.h"

#include <cstring>
#include <vector>

#include "board_memory.h"
#include "boardlink/dsp_version.h"
#include "boardlink/param_table.h"
#include "boardlink/realtek_board_layout.h"
#include "module/module_image.h"
#include "module/module_image_sync.h"

namespace zq::rtkusb {
namespace {

using zq::kParamCount;
using intel_adsp::qnaudio::ModuleImage;

static_assert(uint64_t{kImageBase} + sizeof(ModuleImage) <= uint64_t{kWindowBase} + kWindowSize,
              "the module image fits in the board memory");
static_assert(kImageBase >= kBoardAddressTableAddress + 4 * zq::kParamCount,
              "the image lies behind the published table");

struct FieldSpan {
  uint32_t offset;  // bytes from the image's start
  uint32_t words;
};

// Where each field lies in the image, and a freshly reset image for its values.
struct ImageLayout {
  ModuleImage reset;
  FieldSpan spans[zq::kParamCount];
};

const ImageLayout& Layout() {
  static const ImageLayout* layout = [] {
    auto* made = new ImageLayout();  // lives as long as the process; too large for the stack
    {
      intel_adsp::qnaudio::ImageWriteScope scope;
      intel_adsp::qnaudio::ResetModuleImage(made->reset);
    }
    for (uint32_t id = 0; id < static_cast<uint32_t>(zq::kParamCount); ++id) {
      const intel_adsp::qnaudio::ModuleField field = intel_adsp::qnaudio::ResolveParam(made->reset, id);
      made->spans[id] = {static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(field.words) -
                                               reinterpret_cast<const uint8_t*>(&made->reset)),
                         field.wordCount};
    }
    return made;
  }();
  return *layout;
}

bool WriteWords(BoardAccess& board, uint32_t address, const std::vector<uint32_t>& words) {
  return board.Write(address, words.data(), words.size() * sizeof(uint32_t));
}

bool Install(BoardAccess& board, const std::optional<SoftwareVersion>& version, bool wrongCheck) {
  const std::vector<uint8_t> zero(kWindowSize, 0);
  if (!board.Write(kWindowBase, zero.data(), zero.size())) return false;
  if (!version) return board.SetInstalledVersion(0);
  const SoftwareVersion& v = *version;
  const uint32_t packed = PackVersion(v[0], v[1], v[2], v[3]);

  const ImageLayout& layout = Layout();
  const auto* image = reinterpret_cast<const uint8_t*>(&layout.reset);
  for (uint32_t id = 0; id < static_cast<uint32_t>(zq::kParamCount); ++id) {
    const FieldSpan span = layout.spans[id];
    if (!board.Write(kImageBase + span.offset, image + span.offset, span.words * sizeof(uint32_t))) return false;
  }
  // The module reports the version of the software it belongs to.
  uint32_t versionWord;
  std::memcpy(&versionWord, v.data(), sizeof versionWord);
  if (!WriteWords(board, FieldAddress(zq::kParamModuleVersion), {versionWord})) return false;

  ParamTable ranges;
  std::vector<uint32_t> table;
  for (int32_t i = 0; i < kParamCount; ++i) {
    if (IsParamSupported(ranges, i, packed, nullptr)) table.push_back(FieldAddress(static_cast<uint32_t>(i)));
  }
  if (!table.empty() && !WriteWords(board, kBoardAddressTableAddress, table)) return false;

  const uint32_t check0 = wrongCheck ? ~kExpectedCheckWord0 : kExpectedCheckWord0;
  const uint32_t check1 = wrongCheck ? ~kExpectedCheckWord1 : kExpectedCheckWord1;
  if (!WriteWords(board, kSoftwareCheckAddress, {check0, check1, packed, versionWord})) return false;
  return board.SetInstalledVersion(packed);
}

}  // namespace

uint32_t FieldAddress(uint32_t paramId) {
  if (paramId >= static_cast<uint32_t>(zq::kParamCount)) return 0;
  return kImageBase + Layout().spans[paramId].offset;
}

uint32_t FieldWordCount(uint32_t paramId) {
  return paramId < static_cast<uint32_t>(zq::kParamCount) ? Layout().spans[paramId].words : 0;
}

std::optional<FieldWord> FieldAt(uint32_t address) {
  if (address < kImageBase || address % sizeof(uint32_t) != 0) return std::nullopt;
  const uint32_t offset = address - kImageBase;
  const ImageLayout& layout = Layout();
  for (uint32_t id = 0; id < static_cast<uint32_t>(zq::kParamCount); ++id) {
    const FieldSpan span = layout.spans[id];
    if (offset >= span.offset && offset < span.offset + span.words * sizeof(uint32_t)) {
      return FieldWord{id, (offset - span.offset) / static_cast<uint32_t>(sizeof(uint32_t))};
    }
  }
  return std::nullopt;
}

bool InstallSoftware(const std::optional<SoftwareVersion>& version, bool wrongCheck) {
  return WithBoard(true, [&](BoardAccess& board) { return Install(board, version, wrongCheck); });
}

}  // namespace zq::rtkusb
