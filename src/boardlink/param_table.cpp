#include "boardlink/param_table.h"

namespace zq {

ParamTable::ParamTable() = default;

ParamTable& LibraryParamTable() {
  static ParamTable table;
  return table;
}

}  // namespace zq
