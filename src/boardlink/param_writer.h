#pragma once
// The one way the host side writes or reads a DSP parameter by its ParamId: the
// catalogue gives the name, the board's parameter table the address and the send
// priority. Nothing happens while the board link does not run (or there is no board).
#include <cstdint>

#include "module/dsp_params.h"

namespace zq {

struct HiFi2Board;

enum class SendPriority {
  Catalogue,  // the parameter's own
  Lowest,     // 0: sent after everything else queued with it
};

void WriteParam(HiFi2Board* board, ParamId id, int32_t value, SendPriority priority = SendPriority::Catalogue);
void WriteParams(HiFi2Board* board, ParamId id, const int32_t* values, int32_t count);
// The value as the DSP module holds it now; 0 when it cannot be read.
int32_t ReadParam(HiFi2Board* board, ParamId id);

}  // namespace zq
