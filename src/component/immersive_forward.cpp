/*
 * Sends immersive values to the DSP board link, resolving the catalogue index into address,
 * priority and name on each call.
 */
#include "component/immersive_forward.h"

#include "boardlink/hifi2_board.h"
#include "boardlink/param_catalogue.h"
#include "boardlink/param_table.h"

namespace zq {
namespace {

struct Target {
  uint32_t address;
  int32_t priority;
  const wchar_t* name;
};

// Without a parameter table the address and priority are 0, and an index outside the catalogue
// gets an empty name; the write is still issued.
Target TargetOf(const HiFi2Board& board, int32_t index) {
  const ParamTable* table = board.paramTable;
  return {table ? table->AddressOf(index) : 0, table ? table->PriorityOf(index) : 0,
          IsCatalogueIndex(index) ? CatalogueRow(index).name : L""};
}

}  // namespace

void ForwardValue(const Component& component, int32_t index, int32_t value) {
  if (!component.Board) return;
  const Target t = TargetOf(*component.Board, index);
  HiFi2_Board_WriteValue(component.Board, index, t.address, t.name, value, t.priority);
}

// The whole run goes out under one index, for example the 128 taps of FIR 0 under 62.
void ForwardValues(const Component& component, int32_t index, const int32_t* values, int32_t count) {
  if (!component.Board) return;
  const Target t = TargetOf(*component.Board, index);
  HiFi2_Board_WriteValues(component.Board, index, t.address, t.name, values, count, t.priority);
}

}  // namespace zq
