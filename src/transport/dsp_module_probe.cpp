/*
 * Asks a candidate KS control whether the wanted module answers behind it. The PP probe sends
 * three requests in a fixed order, the version, the size of the module list and the list itself,
 * and gives up at the first that fails or does not fit. The returned list is then searched in one
 * pass that also logs its entries. The ACP probe needs a single status request. Both answer false
 * on failure, so the caller can go on with another pin.
 */
#include "transport/dsp_module_probe.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "transport/discovery_log.h"
#include "transport/ks_messages.h"

namespace zq {

using platform::HResult;
namespace dlog = discovery_log;

namespace {

// Starts zeroed, so a field not set here goes out as zero.
ks::PPPropertyHeader PPQuery(uint32_t id, uint32_t pinId) {
  ks::PPPropertyHeader header{};
  header.property.set = ks::kPPPropertySet;
  header.property.id = id;
  header.property.flags = ks::kPropertyGet;
  header.pinId = pinId;
  // The driver keys its module list by the render data-flow id, whatever the
  // endpoint's flow; the version query sends only the first 32 bytes.
  header.dataFlowId = ks::kRenderDataFlowId;
  return header;
}

const char* ModuleTypeName(uint32_t type) {
  switch (type) {
    case 0: return "SFX";
    case 1: return "MFX";
    case 2: return "EFX";
    default: return "Unknown module type";
  }
}

// A driver text: up to its zero byte, and never beyond its 64 bytes.
std::string ModuleText(const char (&text)[ks::kModuleTextBytes]) {
  // Without a zero byte std::find returns the end, and all 64 characters are taken.
  return std::string(text, std::find(text, text + ks::kModuleTextBytes, '\0'));
}

// Reads the list the driver returned. Only whole entries inside the returned bytes
// are read, whatever the header's size and count claim.
bool FindInModuleList(const std::vector<uint8_t>& list, uint32_t returned, const platform::Guid& moduleId,
                      uint32_t& moduleType, std::ostream& log) {
  ks::ModuleListHeader header{};
  std::memcpy(&header, list.data(), sizeof header);  // the buffer is never shorter than the header
  log << "Modules count: " << header.entryCount << " modules size: " << header.totalSize << std::endl;
  const size_t valid = std::min<size_t>(returned, list.size());
  // The check for a short answer keeps the unsigned subtraction from wrapping to a huge count; the
  // division drops an entry that is cut off.
  const size_t fitting = valid < sizeof header ? 0 : (valid - sizeof header) / sizeof(ks::ModuleListEntry);
  // A header that claims 5 entries in an answer with room for 3 yields 3.
  const size_t entries = std::min<size_t>(header.entryCount, fitting);
  bool found = false;
  for (size_t i = 0; i < entries; ++i) {
    ks::ModuleListEntry entry;
    // Copied out instead of cast, because the byte buffer promises no alignment for an entry.
    std::memcpy(&entry, list.data() + sizeof header + i * sizeof entry, sizeof entry);
    const platform::Guid id = entry.moduleId;
    log << "Module id: " << dlog::GuidText(id) << "}, type " << ModuleTypeName(entry.type) << ", version "
        << ModuleText(entry.version) << ", name " << ModuleText(entry.name) << std::endl;
    // The first match fixes the type; the loop still runs on so that the remaining entries are
    // logged.
    if (!found && id == moduleId) {
      found = true;
      moduleType = entry.type;
    } else {
      dlog::Line(log, "Module GUIDs mismatch!");
    }
  }
  return found;
}

}  // namespace

bool ProbePPModule(platform::KsControl& control, uint32_t pinId, const platform::Guid& moduleId, uint32_t& moduleType,
                   std::ostream& log) {
  dlog::Line(log, "Testing PP API; comparing versions...");
  const ks::PPPropertyHeader versionQuery = PPQuery(ks::kPPVersion, pinId);
  uint8_t version[ks::kPPVersionAnswerLength] = {};
  uint32_t returned = 0;
  HResult result = control.KsProperty(&versionQuery, ks::kPPVersionQueryLength, version, sizeof version, &returned);
  if (result < 0) {
    dlog::Failure(log, "Failed to retrieve version!", result);
    return false;
  }
  // The answer buffer starts as zeros, so a call that succeeds without writing reads as version 0
  // and is refused.
  if (version[0] != ks::kPPInterfaceVersion) {
    log << "Version mismatch! " << static_cast<unsigned>(version[0]) << std::endl;
    return false;
  }

  dlog::Line(log, "Obtaining modules list...");
  const ks::PPPropertyHeader listQuery = PPQuery(ks::kPPModuleList, pinId);
  uint32_t listSize = 0;
  // The null buffer of length 0 asks for the size alone, which arrives in listSize.
  result = control.KsProperty(&listQuery, ks::kPPModuleListQueryLength, nullptr, 0, &listSize);
  if (result < 0) {
    dlog::Failure(log, "Failed to retrieve modules list size!", result);
    return false;
  }
  std::vector<uint8_t> list;
  try {
    // Zero-filled and at least a header long, so a short answer reads as an empty list.
    list.assign(std::max<size_t>(listSize, sizeof(ks::ModuleListHeader)), 0);
  } catch (const std::bad_alloc&) {
    dlog::Failure(log, "Failed to read modules list!", platform::hresult::kOutOfMemory);
    return false;
  }
  // Cleared so that the length of the version answer cannot pass for the length of the list.
  returned = 0;
  result = control.KsProperty(&listQuery, ks::kPPModuleListQueryLength, list.data(), listSize, &returned);
  if (result < 0) {
    dlog::Failure(log, "Failed to read modules list!", result);
    return false;
  }
  return FindInModuleList(list, returned, moduleId, moduleType, log);
}

bool ProbeACPModule(platform::KsControl& control, const platform::Guid& moduleId, std::ostream& log) {
  dlog::Line(log, "Receiving ACP module status...");
  ks::ACPProperty query{};
  query.property.set = ks::kACPPropertySet;
  query.property.id = ks::kACPModuleStatus;
  query.property.flags = ks::kPropertyGet;
  query.moduleId = moduleId;
  std::vector<uint8_t> status(ks::kACPStatusAnswerLength);
  uint32_t returned = 0;
  // Success of the call is the whole test; the status bytes are not looked at.
  if (control.KsProperty(&query, sizeof query, status.data(), ks::kACPStatusAnswerLength, &returned) < 0) return false;
  log << "Was able to receive ACP status = " << returned << ", select as ACPKsControl." << std::endl;
  return true;
}

}  // namespace zq
