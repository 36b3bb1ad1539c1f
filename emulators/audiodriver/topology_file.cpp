/*
 * Turns the JSON text of a topology into a checked Topology and answers lookups on the result.
 * ParseTopology hands the parsed text to a Reader, which reads devices first, then endpoints, each
 * adding a one-connector device of its own, and last the connections, since these may name things
 * read later. Helpers stop at the first bad value by throwing FileError, which ParseTopology turns
 * into the error text, so a caller gets a topology or an error. Parts and devices refer to each
 * other by list position, so both lists may only grow while reading.
 */
#include "topology_file.h"

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <stdexcept>

#include "platform/text.h"

namespace zq::audiodriver {

using nlohmann::json;

namespace {

// A refusal, with the place in the file where it was found.
struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Being noreturn lets Number, PartIndex and Resolve end on a refusal without a return value.
[[noreturn]] void Refuse(const std::string& where, const std::string& what) { throw FileError(where + ": " + what); }

// The pointer leads into `object` and lasts only as long as that value does. A key written with
// null counts as present, so OptionalNumber refuses it instead of treating it as absent.
const json* Member(const json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

void ExpectObject(const json& value, const std::string& where) {
  if (!value.is_object()) Refuse(where, "expected an object");
}

// A missing key is reported at the parent's place, a wrong type at the key's own, for example
// "devices[0]" against "devices[0].name".
std::string Text(const json& object, const char* key, const std::string& where) {
  const json* value = Member(object, key);
  if (!value) Refuse(where, std::string("missing \"") + key + "\"");
  if (!value->is_string()) Refuse(where + "." + key, "expected text");
  return value->get<std::string>();
}

// The fallback stands in for an absent key only; a present value of another type is still refused
// by Text.
std::string OptionalText(const json& object, const char* key, const std::string& where, const std::string& fallback) {
  return Member(object, key) ? Text(object, key, where) : fallback;
}

// A number, or a text in decimal or 0x-hexadecimal (HRESULTs read better in hex).
uint32_t Number(const json& value, const std::string& where) {
  // Must come before the signed test: the library also calls an unsigned value an integer, and a
  // literal without a minus sign is parsed as unsigned.
  if (value.is_number_unsigned()) {
    const uint64_t n = value.get<uint64_t>();
    if (n > 0xFFFFFFFFu) Refuse(where, "number out of 32-bit range");
    return static_cast<uint32_t>(n);
  }
  // Negative literals come here and wrap to their 32-bit pattern, so an HRESULT may be written in
  // signed decimal: -2147024809 becomes 0x80070057.
  if (value.is_number_integer()) {
    const int64_t n = value.get<int64_t>();
    if (n < INT32_MIN || n > 0xFFFFFFFFll) Refuse(where, "number out of 32-bit range");
    return static_cast<uint32_t>(n);
  }
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    size_t used = 0;
    unsigned long long n = 0;
    try {
      // Base 0 takes the base from the prefix: "16" is decimal, "0x10" is hexadecimal, and both
      // give 16; a leading zero without x means octal, so "010" gives 8.
      n = std::stoull(text, &used, 0);
    } catch (const std::exception&) {
      used = 0;
    }
    // The whole text must be used up: "12ab" stops after 2 of 4 characters and is refused. A zero
    // `used` covers text that stoull could not read or that overflowed.
    if (used == 0 || used != text.size() || n > 0xFFFFFFFFull) Refuse(where, "expected a 32-bit number, got \"" + text + "\"");
    return static_cast<uint32_t>(n);
  }
  Refuse(where, "expected a number");
}

// Absence stays distinct from 0. Some callers then apply a default with value_or, while others,
// such as the engine's node, keep the absence as a setting.
std::optional<uint32_t> OptionalNumber(const json& object, const char* key, const std::string& where) {
  const json* value = Member(object, key);
  if (!value) return std::nullopt;
  return Number(*value, where + "." + key);
}

platform::Guid GuidValue(const json& value, const std::string& where) {
  if (!value.is_string()) Refuse(where, "expected a GUID text");
  const auto guid = platform::ParseGuid(platform::Utf8ToWide(value.get<std::string>()));
  if (!guid) Refuse(where, "not a GUID: \"" + value.get<std::string>() + "\"");
  return *guid;
}

// An absent list reads as empty, so the callers' loops need no special case. The empty value is
// static because a reference to it is returned.
const json& Array(const json& object, const char* key, const std::string& where) {
  static const json kEmpty = json::array();
  const json* value = Member(object, key);
  if (!value) return kEmpty;
  if (!value->is_array()) Refuse(where + "." + key, "expected a list");
  return *value;
}

// Builds the place names used in errors: an empty `where` with "devices" and 0 gives "devices[0]",
// and that with "pins" and 2 gives "devices[0].pins[2]".
std::string Item(const std::string& where, const char* key, size_t index) {
  return where + (where.empty() ? "" : ".") + key + "[" + std::to_string(index) + "]";
}

// Only calls in `allowed` are taken, so a misspelled name is refused at load time instead of
// becoming a fault that never fires. Without a "fail" object the result is empty.
Faults ReadFaults(const json& object, const std::string& where, std::initializer_list<const char*> allowed) {
  Faults faults;
  const json* fail = Member(object, "fail");
  if (!fail) return faults;
  ExpectObject(*fail, where + ".fail");
  for (const auto& item : fail->items()) {
    const std::string& call = item.key();
    const json& value = item.value();
    const bool known = std::any_of(allowed.begin(), allowed.end(), [&](const char* name) { return call == name; });
    if (!known) Refuse(where + ".fail", "no call \"" + call + "\" to fail here");
    faults[call] = static_cast<HResult>(Number(value, where + ".fail." + call));
  }
  return faults;
}

// Takes a name from the table or a plain number. Names must match exactly; a number passes without
// being looked up, so a file can set a value that has no name here. With kFlows, "capture" and 1
// both give 1, and 7 gives 7.
template <class Table>
uint32_t Choice(const json& object, const char* key, const std::string& where, const Table& table, uint32_t fallback) {
  const json* value = Member(object, key);
  if (!value) return fallback;
  if (value->is_string()) {
    for (const auto& [name, number] : table) {
      if (value->get<std::string>() == name) return number;
    }
    Refuse(where + "." + key, "unknown value \"" + value->get<std::string>() + "\"");
  }
  return Number(*value, where + "." + key);
}

const std::pair<const char*, uint32_t> kConnectorTypes[] = {
    {"unknown", 0}, {"physical_internal", 1}, {"physical_external", 2},
    {"software_io", 3}, {"software_fixed", 4}, {"network", 5}};
const std::pair<const char*, uint32_t> kFlows[] = {{"render", 0}, {"capture", 1}};
const std::pair<const char*, uint32_t> kStates[] = {{"active", 1}, {"disabled", 2}, {"notpresent", 4}, {"unplugged", 8}};
const std::pair<const char*, uint32_t> kModuleTypes[] = {{"SFX", 0}, {"MFX", 1}, {"EFX", 2}};

// Connectors and subunits share this list, so a call is accepted for either kind of part.
constexpr std::initializer_list<const char*> kPartCalls = {
    "IsConnected", "GetType", "GetConnectedTo", "GetConnectorIdConnectedTo", "GetDeviceIdConnectedTo", "QueryPart",
    "GetLocalId", "GetPartType", "EnumPartsIncoming", "EnumPartsOutgoing", "GetTopologyObject", "QueryConnector",
    "ActivateInputSelector", "ActivateOutputSelector", "SetSelection", "GetCount", "GetPart"};
constexpr std::initializer_list<const char*> kDeviceCalls = {
    "GetId", "GetConnectorCount", "GetConnector", "GetDeviceId", "GetSignalPath", "GetDevice", "ActivateKsControl",
    "ActivateDeviceTopology", "acpStatus", "audioEngine", "parameterSet", "parameterGet"};
// Includes topology calls as well, because ReadEndpoint copies an endpoint's faults to the device
// it makes for it.
constexpr std::initializer_list<const char*> kEndpointCalls = {
    "Item", "GetId", "OpenPropertyStore", "GetEndpointGuidText", "QueryEndpoint", "GetDataFlow",
    "ActivateDeviceTopology", "GetConnector", "GetConnectorCount", "GetDeviceId", "ActivateKsControl"};

// Connections named by text, resolved once every part exists.
struct PendingConnection {
  // Kept as list positions, since the device list still grows after this is queued and a pointer
  // into it could dangle.
  PartRef from;
  std::string target;
  std::string where;
};

// Good for one Read: the topology is made with the Reader and filled in place, so a second Read
// would add to the first. When a refusal is thrown, the half-filled topology goes away with the
// Reader.
class Reader {
 public:
  explicit Reader(std::string file) { topology_->file = std::move(file); }

  std::shared_ptr<const Topology> Read(const json& root) {
    ExpectObject(root, "top level");
    topology_->faults = ReadFaults(root, "top level", {"Create", "EnumAudioEndpoints", "GetCount", "GetDevice"});
    const json& devices = Array(root, "devices", "top level");
    for (size_t i = 0; i < devices.size(); ++i) ReadDevice(devices[i], Item("", "devices", i));
    // Reading endpoints after devices keeps each filter's position equal to its place in the file.
    // With two filters, endpoints[0] gets device 2.
    const json& endpoints = Array(root, "endpoints", "top level");
    for (size_t i = 0; i < endpoints.size(); ++i) ReadEndpoint(endpoints[i], Item("", "endpoints", i));
    // By now every device and part exists, so a connection may name a filter or endpoint that
    // stands later in the file.
    for (const PendingConnection& pending : pending_) Connect(pending);
    return topology_;
  }

 private:
  // Filters and endpoints' own devices share one set of names here, so a filter and an endpoint
  // cannot both be called "speaker".
  int AddDevice(Device device, const std::string& where) {
    for (const Device& other : topology_->devices) {
      if (other.name == device.name) Refuse(where, "device name \"" + device.name + "\" used twice");
    }
    topology_->devices.push_back(std::move(device));
    return static_cast<int>(topology_->devices.size() - 1);
  }

  // Connectors and subunits are read before links and signal paths, because those name parts that
  // must already be in the device.
  void ReadDevice(const json& object, const std::string& where) {
    ExpectObject(object, where);
    Device device;
    device.name = Text(object, "name", where);
    device.id = platform::Utf8ToWide(Text(object, "id", where));
    device.faults = ReadFaults(object, where, kDeviceCalls);
    device.config = object;
    // The position the device will get from AddDevice at the end. It holds only while nothing in
    // between adds another device.
    const int index = static_cast<int>(topology_->devices.size());

    const json& connectors = Array(object, "connectors", where);
    for (size_t i = 0; i < connectors.size(); ++i) {
      const std::string at = Item(where, "connectors", i);
      ExpectObject(connectors[i], at);
      Part part;
      part.name = Text(connectors[i], "name", at);
      part.type = platform::PartType::Connector;
      part.connectorType = static_cast<platform::ConnectorType>(Choice(connectors[i], "type", at, kConnectorTypes, 1));
      // Default ids count up from 0x10000 for connectors and from 0x20000 for subunits, so the
      // third connector gets 0x10002. The two ranges stay apart for up to 65536 connectors.
      part.localId = OptionalNumber(connectors[i], "localId", at).value_or(0x10000u + static_cast<uint32_t>(i));
      part.faults = ReadFaults(connectors[i], at, kPartCalls);
      if (Member(connectors[i], "connectedTo")) {
        // Must run before AddPart: parts.size() is still the position that this connector is about
        // to take.
        pending_.push_back({{index, static_cast<int>(device.parts.size())}, Text(connectors[i], "connectedTo", at),
                            at + ".connectedTo"});
      }
      AddPart(device, std::move(part), at);
      // Records the position AddPart has just filled. A subunit never enters this list, though it
      // sits in the same parts list.
      device.connectors.push_back(static_cast<int>(device.parts.size() - 1));
    }
    const json& subunits = Array(object, "subunits", where);
    for (size_t i = 0; i < subunits.size(); ++i) {
      const std::string at = Item(where, "subunits", i);
      ExpectObject(subunits[i], at);
      Part part;
      part.name = Text(subunits[i], "name", at);
      part.type = platform::PartType::Subunit;
      part.localId = OptionalNumber(subunits[i], "localId", at).value_or(0x20000u + static_cast<uint32_t>(i));
      // Leaving the selector out is the same as "none": both flags stay false. One part cannot be
      // both an input and an output selector.
      const std::string selector = OptionalText(subunits[i], "selector", at, "none");
      if (selector != "none" && selector != "input" && selector != "output") {
        Refuse(at + ".selector", "expected \"input\", \"output\" or \"none\"");
      }
      part.inputSelector = selector == "input";
      part.outputSelector = selector == "output";
      part.faults = ReadFaults(subunits[i], at, kPartCalls);
      AddPart(device, std::move(part), at);
    }
    const json& links = Array(object, "links", where);
    for (size_t i = 0; i < links.size(); ++i) {
      // Each link is stored at both ends so that it can be followed either way. With a as part 0
      // and b as part 3, ["a", "b"] adds 3 to a's outgoing and 0 to b's incoming.
      const auto [from, to] = PartPair(device, links[i], Item(where, "links", i));
      device.parts[static_cast<size_t>(from)].outgoing.push_back(to);
      device.parts[static_cast<size_t>(to)].incoming.push_back(from);
    }
    const json& paths = Array(object, "signalPaths", where);
    // Listed paths stay out of the incoming and outgoing lists; they affect only what
    // HasSignalPath answers.
    for (size_t i = 0; i < paths.size(); ++i) device.signalPaths.push_back(PartPair(device, paths[i], Item(where, "signalPaths", i)));

    ReadKs(device, object, where);
    // The device is moved away here, so everything that fills it, ReadKs included, has to come
    // first.
    AddDevice(std::move(device), where);
  }

  void ReadKs(Device& device, const json& object, const std::string& where) {
    const json* ks = Member(object, "ksControl");
    if (ks && !ks->is_boolean()) Refuse(where + ".ksControl", "expected true or false");
    // A filter has the control unless the file says false. Endpoint devices do not pass through
    // here and set it to false themselves.
    device.hasKsControl = ks ? ks->get<bool>() : true;
    const json& pins = Array(object, "pins", where);
    for (size_t i = 0; i < pins.size(); ++i) device.pins.push_back(ReadPin(pins[i], Item(where, "pins", i)));
    // Without this object the descriptor stays empty. With it, omitted pins become 0, while an
    // omitted node stays absent.
    if (const json* engine = Member(object, "audioEngine")) {
      const std::string at = where + ".audioEngine";
      ExpectObject(*engine, at);
      AudioEngine descriptor;
      descriptor.node = OptionalNumber(*engine, "node", at);
      descriptor.hostPin = OptionalNumber(*engine, "hostPin", at).value_or(0);
      descriptor.offloadPin = OptionalNumber(*engine, "offloadPin", at).value_or(0);
      descriptor.loopbackPin = OptionalNumber(*engine, "loopbackPin", at).value_or(0);
      device.audioEngine = descriptor;
    }
    const json& acp = Array(object, "acpModules", where);
    for (size_t i = 0; i < acp.size(); ++i) device.acpModules.push_back(GuidValue(acp[i], Item(where, "acpModules", i)));
    device.acpStatusBytes = OptionalNumber(object, "acpStatusBytes", where).value_or(16);
    if (device.acpStatusBytes > 1024) Refuse(where + ".acpStatusBytes", "at most 1024");
  }

  Pin ReadPin(const json& object, const std::string& where) {
    ExpectObject(object, where);
    Pin pin;
    const json* id = Member(object, "id");
    // The id has no default, so pin 0 has to be written out too.
    if (!id) Refuse(where, "missing \"id\"");
    pin.id = Number(*id, where + ".id");
    if (const auto version = OptionalNumber(object, "version", where)) {
      // Checked before the cast, which would otherwise turn 0x100 into version 0.
      if (*version > 0xFF) Refuse(where + ".version", "a byte is expected");
      pin.version = static_cast<uint8_t>(*version);
    }
    const json& modules = Array(object, "modules", where);
    for (size_t i = 0; i < modules.size(); ++i) {
      const std::string at = Item(where, "modules", i);
      ExpectObject(modules[i], at);
      Module module;
      module.type = Choice(modules[i], "type", at, kModuleTypes, 0);
      const json* guid = Member(modules[i], "guid");
      if (!guid) Refuse(at, "missing \"guid\"");
      module.id = GuidValue(*guid, at + ".guid");
      module.name = OptionalText(modules[i], "name", at, "");
      module.version = OptionalText(modules[i], "version", at, "");
      pin.modules.push_back(std::move(module));
    }
    // Taken as written and not compared with the modules read above, so two modules with a
    // listEntryCount of 5 load without complaint.
    pin.listTotalSize = OptionalNumber(object, "listTotalSize", where);
    pin.listEntryCount = OptionalNumber(object, "listEntryCount", where);
    pin.faults = ReadFaults(object, where, {"version", "moduleListSize", "moduleList"});
    return pin;
  }

  // One endpoint object yields two records: the Endpoint itself and a Device with the same name,
  // id and faults, joined by endpoint.device.
  void ReadEndpoint(const json& object, const std::string& where) {
    ExpectObject(object, where);
    Endpoint endpoint;
    endpoint.name = Text(object, "name", where);
    endpoint.id = platform::Utf8ToWide(Text(object, "id", where));
    endpoint.guidText = platform::Utf8ToWide(Text(object, "guid", where));  // kept as text: a bad one is a fault knob
    endpoint.flow = static_cast<platform::AudioDataFlow>(Choice(object, "flow", where, kFlows, 0));
    endpoint.state = Choice(object, "state", where, kStates, 1);
    endpoint.faults = ReadFaults(object, where, kEndpointCalls);
    // AddDevice would also catch the repeated name, but this check comes first and reports it as
    // an endpoint name.
    for (const Endpoint& other : topology_->endpoints) {
      if (other.name == endpoint.name) Refuse(where, "endpoint name \"" + endpoint.name + "\" used twice");
    }

    // The endpoint's own topology: one connector towards the driver's filter.
    Device device;
    device.name = endpoint.name;
    device.id = endpoint.id;
    // Resolve tells an endpoint's device from a filter by this flag, not by its name.
    device.endpoint = true;
    device.hasKsControl = false;
    device.faults = endpoint.faults;
    Part connector;
    // Resolve looks for exactly this name when a target has no slash; the two must change
    // together.
    connector.name = "connector";
    connector.type = platform::PartType::Connector;
    connector.connectorType = static_cast<platform::ConnectorType>(Choice(object, "connectorType", where, kConnectorTypes, 2));
    connector.localId = 0x10000;
    // Faults of the connector itself are read from this optional inner object; the endpoint's own
    // "fail" goes to the endpoint and its device.
    const json* connectorObject = Member(object, "connector");
    if (connectorObject) {
      ExpectObject(*connectorObject, where + ".connector");
      connector.faults = ReadFaults(*connectorObject, where + ".connector", kPartCalls);
    }
    device.parts.push_back(std::move(connector));
    device.connectors.push_back(0);
    // Taken before AddDevice appends the device, so it equals the position the device then gets.
    // The connector is part 0, which the queued connection relies on.
    endpoint.device = static_cast<int>(topology_->devices.size());
    if (Member(object, "connectedTo")) {
      pending_.push_back({{endpoint.device, 0}, Text(object, "connectedTo", where), where + ".connectedTo"});
    }
    AddDevice(std::move(device), where);
    topology_->endpoints.push_back(std::move(endpoint));
  }

  // Names are unique across connectors and subunits together, because PartIndex takes the first
  // match and a link gives nothing but the name.
  static void AddPart(Device& device, Part part, const std::string& where) {
    for (const Part& other : device.parts) {
      if (other.name == part.name) Refuse(where, "part name \"" + part.name + "\" used twice in this device");
    }
    device.parts.push_back(std::move(part));
  }

  static int PartIndex(const Device& device, const std::string& name, const std::string& where) {
    for (size_t i = 0; i < device.parts.size(); ++i) {
      if (device.parts[i].name == name) return static_cast<int>(i);
    }
    Refuse(where, "no part \"" + name + "\" in device \"" + device.name + "\"");
  }

  // The shape is checked before either element is read. Both names must belong to this same
  // device, and if both are unknown the error names the first.
  static std::pair<int, int> PartPair(const Device& device, const json& pair, const std::string& where) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
      Refuse(where, "expected [\"from\", \"to\"]");
    }
    return {PartIndex(device, pair[0].get<std::string>(), where), PartIndex(device, pair[1].get<std::string>(), where)};
  }

  // "device/connector" names a filter's connector; a name alone an endpoint's.
  PartRef Resolve(const std::string& target, const std::string& where) const {
    // Splits at the first slash: "wave/bridge" means part "bridge" of filter "wave", and in
    // "a/b/c" the part is "b/c".
    const size_t slash = target.find('/');
    const std::string deviceName = slash == std::string::npos ? target : target.substr(0, slash);
    for (size_t d = 0; d < topology_->devices.size(); ++d) {
      const Device& device = topology_->devices[d];
      // The form of the target must fit the kind of device, so a bare "wave" does not match a
      // filter of that name.
      if (device.name != deviceName || device.endpoint != (slash == std::string::npos)) continue;
      const std::string partName = slash == std::string::npos ? "connector" : target.substr(slash + 1);
      for (size_t p = 0; p < device.parts.size(); ++p) {
        // A subunit with the right name is passed over, since only connectors can be connected.
        if (device.parts[p].name == partName && device.parts[p].type == platform::PartType::Connector) {
          return {static_cast<int>(d), static_cast<int>(p)};
        }
      }
    }
    Refuse(where, "no connector \"" + target + "\"");
  }

  void Connect(const PendingConnection& pending) {
    const PartRef to = Resolve(pending.target, pending.where);
    // This also guarantees that a and b below are two different parts.
    if (to.device == pending.from.device) Refuse(pending.where, "a connector connects to another device");
    Part& a = topology_->devices[static_cast<size_t>(pending.from.device)].parts[static_cast<size_t>(pending.from.part)];
    Part& b = topology_->devices[static_cast<size_t>(to.device)].parts[static_cast<size_t>(to.part)];
    // The same connection may be written at both ends: the second mention finds each side already
    // pointing at the other and passes. A connector that already has a different partner is
    // refused.
    if ((a.connectedTo && !(*a.connectedTo == to)) || (b.connectedTo && !(*b.connectedTo == pending.from))) {
      Refuse(pending.where, "\"" + pending.target + "\" is connected elsewhere already");
    }
    // Both sides are set together, so connectedTo always points both ways, even if the file states
    // the connection once.
    a.connectedTo = to;
    b.connectedTo = pending.from;
  }

  std::shared_ptr<Topology> topology_ = std::make_shared<Topology>();
  std::vector<PendingConnection> pending_;
};

}  // namespace

// An empty result means that no fault is listed, which differs from a listed value of 0, since
// ReadFaults accepts that too.
std::optional<HResult> FaultOf(const Faults& faults, const char* call) {
  const auto it = faults.find(call);
  if (it == faults.end()) return std::nullopt;
  return it->second;
}

// Endpoint devices are in the same list under their endpoint's id, so an endpoint id finds its
// one-connector topology. The first match wins; -1 means none.
int Topology::FindDevice(const std::wstring& id) const {
  for (size_t i = 0; i < devices.size(); ++i) {
    if (devices[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

// The device and part numbers must be valid positions. Listed paths are tried first, then the
// outgoing links are walked depth first. With links 0 to 2 and 2 to 3, asking for 0 to 3 visits 0,
// 2, 3 and answers true, while 3 to 0 is false.
bool Topology::HasSignalPath(int device, int from, int to) const {
  const Device& d = devices[static_cast<size_t>(device)];
  // A listed path counts only for its exact pair; it is not joined to links or to other listed
  // paths.
  for (const auto& [a, b] : d.signalPaths) {
    if (a == from && b == to) return true;
  }
  std::vector<bool> seen(d.parts.size(), false);
  std::vector<int> pending{from};
  while (!pending.empty()) {
    const int part = pending.back();
    pending.pop_back();
    // Tested on the starting part as well, which is why a part always reaches itself.
    if (part == to) return true;
    // Without this mark, links that form a loop would keep the walk going forever.
    if (seen[static_cast<size_t>(part)]) continue;
    seen[static_cast<size_t>(part)] = true;
    for (int next : d.parts[static_cast<size_t>(part)].outgoing) pending.push_back(next);
  }
  return false;
}

TopologyLoad ParseTopology(const std::string& text, const std::string& fileName) {
  TopologyLoad load;
  json root;
  try {
    root = json::parse(text);
  } catch (const json::parse_error& error) {
    // The library's text names the line and column ("... at line 3, column 7: ...").
    load.error = fileName + ": " + error.what();
    return load;
  }
  try {
    // Assigned only when Read returns, so topology stays null after a refusal. The temporary
    // Reader ends here, but the shared pointer keeps its topology alive.
    load.topology = Reader(fileName).Read(root);
  } catch (const FileError& error) {
    load.error = fileName + ": " + error.what();
  } catch (const json::exception& error) {
    load.error = fileName + ": " + error.what();
  }
  return load;
}

TopologyLoad LoadTopologyFile(const std::string& path) {
  // Binary mode hands the parser the file's bytes without newline translation. An empty file gives
  // empty text, which the parser rejects, so it ends as an error too.
  std::ifstream file(path, std::ios::binary);
  if (!file) return {nullptr, path + ": cannot be opened"};
  std::ostringstream text;
  text << file.rdbuf();
  return ParseTopology(text.str(), path);
}

}  // namespace zq::audiodriver
