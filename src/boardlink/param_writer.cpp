#include "boardlink/param_writer.h"

#include "boardlink/board_values.h"
#include "boardlink/hifi2_board.h"
#include "boardlink/param_table.h"

namespace zq {
namespace {

struct Target {
  uint32_t address;
  int32_t priority;
  const wchar_t* name;
};

Target TargetOf(const HiFi2Board& board, ParamId id, SendPriority priority) {
  const ParamTable* table = board.paramTable;
  const bool own = priority == SendPriority::Catalogue;
  return {table ? table->AddressOf(id) : 0, table && own ? table->PriorityOf(id) : 0,
          IsCatalogueIndex(id) ? CatalogueRow(id).name : L""};
}

}  // namespace

void WriteParam(HiFi2Board* board, ParamId id, int32_t value, SendPriority priority) {
  if (!board) return;
  const Target t = TargetOf(*board, id, priority);
  HiFi2_Board_WriteValue(board, id, t.address, t.name, value, t.priority);
}

void WriteParams(HiFi2Board* board, ParamId id, const int32_t* values, int32_t count) {
  if (!board) return;
  const Target t = TargetOf(*board, id, SendPriority::Catalogue);
  HiFi2_Board_WriteValues(board, id, t.address, t.name, values, count, t.priority);
}

int32_t ReadParam(HiFi2Board* board, ParamId id) {
  if (!board) return 0;
  const Target t = TargetOf(*board, id, SendPriority::Catalogue);
  return HiFi2_Board_ReadValue(board, id, t.address, t.name);
}

}  // namespace zq
