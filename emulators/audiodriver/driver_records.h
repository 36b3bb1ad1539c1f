#pragma once
// The driver's process-wide records and handler table (internal).
#include <atomic>
#include <optional>

#include "audio_driver.h"

namespace zq::audiodriver {

void CountObject(int delta);
void RecordKsCall(KsCall call);
void RecordSelectorCall(SelectorCall call);
void SetLastTopologyError(std::string error);
// The installed handler for (set, id), if any.
std::optional<PropertyHandler> HandlerFor(const platform::Guid& set, uint32_t id);

}  // namespace zq::audiodriver
