// The seam's objects over a topology: each holds the topology it came from and counts
// itself among the driver's live objects until its last reference is released.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "audio_driver.h"
#include "driver_records.h"
#include "ks_filter.h"
#include "topology_file.h"

namespace zq::audiodriver {

namespace hr = platform::hresult;
using TopologyPtr = std::shared_ptr<const Topology>;

namespace {

// Base of the reference-counted objects. A new object starts with one reference, which belongs to
// whoever created it. The shared topology pointer keeps the whole model alive for as long as the
// object lives, so derived classes can hold plain indexes and pointers into it.
template <class Interface>
class Counted : public Interface {
 public:
  explicit Counted(TopologyPtr topology) : topology_(std::move(topology)) { CountObject(1); }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  uint32_t AddRef() override { return refs_.fetch_add(1) + 1; }
  // fetch_sub gives the value before the subtraction: with one reference left it returns 1, so
  // left is 0 and the object deletes itself. The result is kept in a local because members can't
  // be read after that.
  uint32_t Release() override {
    const uint32_t left = refs_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
  }

 protected:
  // Protected, so outside code can't delete an object and has to go through Release. Virtual, so
  // that "delete this" in the base also destroys the derived part.
  virtual ~Counted() { CountObject(-1); }
  const Topology& Model() const { return *topology_; }
  const TopologyPtr& Shared() const { return topology_; }

 private:
  TopologyPtr topology_;
  std::atomic<uint32_t> refs_{1};
};

// Hands a new object's first reference to the caller.
template <class Interface, class Object>
HResult HandOut(Interface** out, Object* object) {
  *out = object;
  return hr::kOk;
}

// Returns from the enclosing method when the given faults name this call. Most methods use it
// before they check arguments, so a configured fault wins even over a null pointer.
#define ZQ_FAIL_IF(faults, call) \
  if (const auto fault = FaultOf(faults, call)) return *fault

class KsControlObject final : public Counted<platform::KsControl> {
 public:
  KsControlObject(TopologyPtr topology, int device) : Counted(std::move(topology)), device_(device) {}
  HResult KsProperty(const void* property, uint32_t propertyLength, void* data, uint32_t dataLength,
                     uint32_t* bytesReturned) override {
    // Adds no checks of its own; FilterKsProperty validates the request, answers it and records
    // it.
    return FilterKsProperty(Model(), device_, property, propertyLength, data, dataLength, bytesReturned);
  }

 private:
  int device_;
};

// The selection lives in this object and not in the topology, which is const. Two activations of
// the same selector therefore give two independent selections, both starting at 0; what they share
// is the record of calls.
class SelectorObject final : public Counted<platform::AudioSelector> {
 public:
  SelectorObject(TopologyPtr topology, PartRef part, bool input)
      : Counted(std::move(topology)), part_(part), input_(input), selection_(0) {}
  HResult GetSelection(uint32_t* localId) override {
    if (!localId) return hr::kPointer;
    *localId = selection_;
    return hr::kOk;
  }
  HResult SetSelection(uint32_t localId) override {
    // Checked before anything changes, so a failed call neither moves the selection nor appears in
    // the records.
    ZQ_FAIL_IF(Model().PartAt(part_).faults, "SetSelection");
    // Stored without a check against the part's inputs or outputs; GetSelection returns this same
    // value.
    selection_ = localId;
    RecordSelectorCall({Model().devices[static_cast<size_t>(part_.device)].name, Model().PartAt(part_).name, input_, localId});
    return hr::kOk;
  }

 private:
  PartRef part_;
  bool input_;
  uint32_t selection_;
};

// Declared early because parts and parts lists create each other; the list's methods are defined
// once both classes are complete.
class PartObject;

class PartsListObject final : public Counted<platform::TopologyPartsList> {
 public:
  // The faults pointer is not owned. It points into the topology that the base class keeps alive,
  // so a caller must pass faults from that same topology.
  PartsListObject(TopologyPtr topology, int device, std::vector<int> parts, const Faults* faults)
      : Counted(std::move(topology)), device_(device), parts_(std::move(parts)), faults_(faults) {}
  HResult GetCount(uint32_t* count) override;
  HResult GetPart(uint32_t index, platform::TopologyPart** part) override;

 private:
  int device_;
  std::vector<int> parts_;
  const Faults* faults_;  // of the part the list came from; lives in the topology
};

class DeviceTopologyObject final : public Counted<platform::DeviceTopology> {
 public:
  DeviceTopologyObject(TopologyPtr topology, int device) : Counted(std::move(topology)), device_(device) {}
  HResult GetConnectorCount(uint32_t* count) override {
    ZQ_FAIL_IF(Faults(), "GetConnectorCount");
    if (!count) return hr::kPointer;
    *count = static_cast<uint32_t>(Device().connectors.size());
    return hr::kOk;
  }
  HResult GetConnector(uint32_t index, platform::TopologyConnector** connector) override;
  HResult GetDeviceId(std::wstring* id) override {
    ZQ_FAIL_IF(Faults(), "GetDeviceId");
    if (!id) return hr::kPointer;
    *id = Device().id;
    return hr::kOk;
  }
  HResult GetSignalPath(platform::TopologyPart* from, platform::TopologyPart* to, bool rejectMixedPaths,
                        platform::TopologyPartsList** path) override;

 private:
  // The type is written with its namespace because the accessor of the same name hides it inside
  // the class.
  const audiodriver::Device& Device() const { return Model().devices[static_cast<size_t>(device_)]; }
  const audiodriver::Faults& Faults() const { return Device().faults; }
  int device_;
};

class ConnectorObject final : public Counted<platform::TopologyConnector> {
 public:
  // Holds only a device and part index; what the connector reports is looked up in the model at
  // each call.
  ConnectorObject(TopologyPtr topology, PartRef part) : Counted(std::move(topology)), part_(part) {}
  HResult GetType(platform::ConnectorType* type) override {
    ZQ_FAIL_IF(Part().faults, "GetType");
    if (!type) return hr::kPointer;
    *type = Part().connectorType;
    return hr::kOk;
  }
  HResult IsConnected(bool* connected) override {
    ZQ_FAIL_IF(Part().faults, "IsConnected");
    if (!connected) return hr::kPointer;
    *connected = Part().connectedTo.has_value();
    return hr::kOk;
  }
  HResult GetConnectedTo(platform::TopologyConnector** other) override {
    ZQ_FAIL_IF(Part().faults, "GetConnectedTo");
    if (!other) return hr::kPointer;
    // An unconnected connector is reported as a failure, while IsConnected answers the same state
    // with success and false.
    if (!Part().connectedTo) return hr::kNotFound;
    // The far end may belong to another device; its reference carries its own device index, and
    // the new object shares this topology.
    return HandOut(other, new ConnectorObject(Shared(), *Part().connectedTo));
  }
  HResult GetConnectorIdConnectedTo(std::wstring* id) override {
    ZQ_FAIL_IF(Part().faults, "GetConnectorIdConnectedTo");
    if (!id) return hr::kPointer;
    if (!Part().connectedTo) return hr::kNotFound;
    // The id is cast to a 32-bit unsigned value on the supported platforms, so it takes eight hex
    // digits and a terminator, well within 16 characters.
    wchar_t localId[16];
    // Padded to eight lower-case digits: a local id of 0x2A becomes "0000002a", and the result is
    // the far device's id, a slash and those digits.
    std::swprintf(localId, 16, L"%08x", static_cast<unsigned>(Model().PartAt(*Part().connectedTo).localId));
    *id = Model().devices[static_cast<size_t>(Part().connectedTo->device)].id + L"/" + localId;
    return hr::kOk;
  }
  // Gives the same text as GetConnectorIdConnectedTo up to the slash, without the connector's
  // local id.
  HResult GetDeviceIdConnectedTo(std::wstring* id) override {
    ZQ_FAIL_IF(Part().faults, "GetDeviceIdConnectedTo");
    if (!id) return hr::kPointer;
    if (!Part().connectedTo) return hr::kNotFound;
    *id = Model().devices[static_cast<size_t>(Part().connectedTo->device)].id;
    return hr::kOk;
  }
  HResult QueryPart(platform::TopologyPart** part) override;

 private:
  const audiodriver::Part& Part() const { return Model().PartAt(part_); }
  PartRef part_;
};

// A node of the topology graph, from which callers walk to neighbouring parts, back to the device
// topology, or to a connector or selector. Ref and Owner are not part of the interface;
// GetSignalPath uses them to tell whether a part belongs to its own device and model.
class PartObject final : public Counted<platform::TopologyPart> {
 public:
  PartObject(TopologyPtr topology, PartRef part) : Counted(std::move(topology)), part_(part) {}
  PartRef Ref() const { return part_; }
  const Topology* Owner() const { return &Model(); }

  HResult GetLocalId(uint32_t* localId) override {
    ZQ_FAIL_IF(Part().faults, "GetLocalId");
    if (!localId) return hr::kPointer;
    *localId = Part().localId;
    return hr::kOk;
  }
  HResult GetPartType(platform::PartType* type) override {
    ZQ_FAIL_IF(Part().faults, "GetPartType");
    if (!type) return hr::kPointer;
    *type = Part().type;
    return hr::kOk;
  }
  HResult EnumPartsIncoming(platform::TopologyPartsList** parts) override {
    ZQ_FAIL_IF(Part().faults, "EnumPartsIncoming");
    return List(Part().incoming, parts);
  }
  HResult EnumPartsOutgoing(platform::TopologyPartsList** parts) override {
    ZQ_FAIL_IF(Part().faults, "EnumPartsOutgoing");
    return List(Part().outgoing, parts);
  }
  HResult GetTopologyObject(platform::DeviceTopology** topology) override {
    ZQ_FAIL_IF(Part().faults, "GetTopologyObject");
    if (!topology) return hr::kPointer;
    // Makes a new object at each call, so two results for the same device differ as pointers
    // though they read the same data.
    return HandOut(topology, new DeviceTopologyObject(Shared(), part_.device));
  }
  HResult ActivateInputSelector(platform::AudioSelector** selector) override {
    return Selector(Part().inputSelector, "ActivateInputSelector", true, selector);
  }
  HResult ActivateOutputSelector(platform::AudioSelector** selector) override {
    return Selector(Part().outputSelector, "ActivateOutputSelector", false, selector);
  }
  HResult QueryConnector(platform::TopologyConnector** connector) override {
    ZQ_FAIL_IF(Part().faults, "QueryConnector");
    if (!connector) return hr::kPointer;
    // Only a part of connector type can be viewed as a connector; other parts refuse the interface
    // even though they share the same kind of reference.
    if (Part().type != platform::PartType::Connector) return hr::kNoInterface;
    return HandOut(connector, new ConnectorObject(Shared(), part_));
  }

 private:
  const audiodriver::Part& Part() const { return Model().PartAt(part_); }
  // Like the system: no parts on that side is a "not found" failure, not an empty list.
  HResult List(const std::vector<int>& indexes, platform::TopologyPartsList** parts) {
    if (!parts) return hr::kPointer;
    if (indexes.empty()) return hr::kNotFound;
    // The neighbour indexes are relative to this part's own device, so one device index serves the
    // whole list. The list copies the indexes but borrows this part's faults, which lets a fault
    // set on the part also fail GetCount and GetPart.
    return HandOut(parts, new PartsListObject(Shared(), part_.device, indexes, &Part().faults));
  }
  // Shared by both directions. The call name picks the fault, so input and output activation can
  // fail separately, and the fault is checked before the offer: a part with no selector still
  // reports its configured fault rather than kNoInterface.
  HResult Selector(bool offered, const char* call, bool input, platform::AudioSelector** selector) {
    ZQ_FAIL_IF(Part().faults, call);
    if (!selector) return hr::kPointer;
    if (!offered) return hr::kNoInterface;
    return HandOut(selector, new SelectorObject(Shared(), part_, input));
  }
  PartRef part_;
};

HResult PartsListObject::GetCount(uint32_t* count) {
  ZQ_FAIL_IF(*faults_, "GetCount");
  if (!count) return hr::kPointer;
  *count = static_cast<uint32_t>(parts_.size());
  return hr::kOk;
}

// The index counts within the list, not within the device: with parts {4, 7}, index 1 gives part 7
// and index 2 is refused.
HResult PartsListObject::GetPart(uint32_t index, platform::TopologyPart** part) {
  ZQ_FAIL_IF(*faults_, "GetPart");
  if (!part) return hr::kPointer;
  if (index >= parts_.size()) return hr::kInvalidArg;
  return HandOut(part, new PartObject(Shared(), {device_, parts_[index]}));
}

HResult DeviceTopologyObject::GetConnector(uint32_t index, platform::TopologyConnector** connector) {
  ZQ_FAIL_IF(Faults(), "GetConnector");
  if (!connector) return hr::kPointer;
  if (index >= Device().connectors.size()) return hr::kInvalidArg;
  // The device stores its connectors as part indexes, so position in that list is turned into a
  // part reference here.
  return HandOut(connector, new ConnectorObject(Shared(), {device_, Device().connectors[index]}));
}

// Accepts only parts that this driver made, from this very topology and this device. The owner is
// compared by address, so a part from a separately loaded model is refused even when the contents
// are equal.
HResult DeviceTopologyObject::GetSignalPath(platform::TopologyPart* from, platform::TopologyPart* to, bool /*rejectMixedPaths*/,
                                      platform::TopologyPartsList** path) {
  ZQ_FAIL_IF(Faults(), "GetSignalPath");
  if (!from || !to || !path) return hr::kPointer;
  // The cast gives null for another implementation of the interface, which the next check turns
  // into kInvalidArg.
  const auto* a = dynamic_cast<const PartObject*>(from);
  const auto* b = dynamic_cast<const PartObject*>(to);
  if (!a || !b || a->Owner() != &Model() || b->Owner() != &Model() || a->Ref().device != device_ ||
      b->Ref().device != device_) {
    return hr::kInvalidArg;
  }
  if (!Model().HasSignalPath(device_, a->Ref().part, b->Ref().part)) return hr::kNotFound;
  // The list holds just the two ends, in the order given, and not the parts between them. It takes
  // the device's faults, since it comes from the device and not from a single part.
  return HandOut(path, new PartsListObject(Shared(), device_, {a->Ref().part, b->Ref().part}, &Faults()));
}

HResult ConnectorObject::QueryPart(platform::TopologyPart** part) {
  ZQ_FAIL_IF(Part().faults, "QueryPart");
  if (!part) return hr::kPointer;
  return HandOut(part, new PartObject(Shared(), part_));
}

// Works on an endpoint index, and its fault is looked up on the endpoint, not on the device behind
// it.
class PropertyStoreObject final : public Counted<platform::DevicePropertyStore> {
 public:
  PropertyStoreObject(TopologyPtr topology, int endpoint) : Counted(std::move(topology)), endpoint_(endpoint) {}
  HResult GetEndpointGuidText(std::wstring* text) override {
    const Endpoint& endpoint = Model().endpoints[static_cast<size_t>(endpoint_)];
    ZQ_FAIL_IF(endpoint.faults, "GetEndpointGuidText");
    if (!text) return hr::kPointer;
    *text = endpoint.guidText;
    return hr::kOk;
  }

 private:
  int endpoint_;
};

// Like the property store, this reads the endpoint's own faults, so a fault on the device stops
// QueryEndpoint but not GetDataFlow on an object already handed out.
class EndpointObject final : public Counted<platform::AudioEndpoint> {
 public:
  EndpointObject(TopologyPtr topology, int endpoint) : Counted(std::move(topology)), endpoint_(endpoint) {}
  HResult GetDataFlow(platform::AudioDataFlow* flow) override {
    const Endpoint& endpoint = Model().endpoints[static_cast<size_t>(endpoint_)];
    ZQ_FAIL_IF(endpoint.faults, "GetDataFlow");
    if (!flow) return hr::kPointer;
    *flow = endpoint.flow;
    return hr::kOk;
  }

 private:
  int endpoint_;
};

// An endpoint (endpoint >= 0) or one of the driver's filters.
class DeviceObject final : public Counted<platform::AudioDevice> {
 public:
  // The device index must be valid, as it is used unchecked in each method; the endpoint index may
  // be negative, and then the two endpoint-only methods refuse.
  DeviceObject(TopologyPtr topology, int device, int endpoint)
      : Counted(std::move(topology)), device_(device), endpoint_(endpoint) {}
  HResult GetId(std::wstring* id) override {
    ZQ_FAIL_IF(Faults(), "GetId");
    if (!id) return hr::kPointer;
    *id = Device().id;
    return hr::kOk;
  }
  HResult OpenPropertyStore(platform::DevicePropertyStore** store) override {
    ZQ_FAIL_IF(Faults(), "OpenPropertyStore");
    if (!store) return hr::kPointer;
    // A filter has no property store and answers kNotImplemented, whereas QueryEndpoint below
    // answers kNoInterface for the same case.
    if (endpoint_ < 0) return hr::kNotImplemented;
    return HandOut(store, new PropertyStoreObject(Shared(), endpoint_));
  }
  HResult QueryEndpoint(platform::AudioEndpoint** endpoint) override {
    ZQ_FAIL_IF(Faults(), "QueryEndpoint");
    if (!endpoint) return hr::kPointer;
    if (endpoint_ < 0) return hr::kNoInterface;
    return HandOut(endpoint, new EndpointObject(Shared(), endpoint_));
  }
  HResult ActivateDeviceTopology(platform::DeviceTopology** topology) override {
    ZQ_FAIL_IF(Faults(), "ActivateDeviceTopology");
    if (!topology) return hr::kPointer;
    return HandOut(topology, new DeviceTopologyObject(Shared(), device_));
  }
  HResult ActivateKsControl(platform::KsControl** control) override {
    ZQ_FAIL_IF(Faults(), "ActivateKsControl");
    if (!control) return hr::kPointer;
    // The topology decides for each device whether KS control is offered, independently of whether
    // it is an endpoint.
    if (!Device().hasKsControl) return hr::kNoInterface;
    return HandOut(control, new KsControlObject(Shared(), device_));
  }

 private:
  const audiodriver::Device& Device() const { return Model().devices[static_cast<size_t>(device_)]; }
  const audiodriver::Faults& Faults() const { return Device().faults; }
  int device_;
  int endpoint_;
};

// A fixed list of endpoint indexes, settled when the enumerator made it.
class CollectionObject final : public Counted<platform::AudioDeviceCollection> {
 public:
  CollectionObject(TopologyPtr topology, std::vector<int> endpoints)
      : Counted(std::move(topology)), endpoints_(std::move(endpoints)) {}
  HResult GetCount(uint32_t* count) override {
    ZQ_FAIL_IF(Model().faults, "GetCount");
    if (!count) return hr::kPointer;
    *count = static_cast<uint32_t>(endpoints_.size());
    return hr::kOk;
  }
  HResult Item(uint32_t index, platform::AudioDevice** device) override {
    // The arguments are checked before the fault here, because the fault belongs to the endpoint
    // and the index must be valid to find it.
    if (!device) return hr::kPointer;
    if (index >= endpoints_.size()) return hr::kInvalidArg;
    // Two steps of indexing: if the collection holds endpoints {0, 2}, item 1 is endpoint 2 of the
    // model.
    const Endpoint& endpoint = Model().endpoints[static_cast<size_t>(endpoints_[index])];
    ZQ_FAIL_IF(endpoint.faults, "Item");
    return HandOut(device, new DeviceObject(Shared(), endpoint.device, endpoints_[index]));
  }

 private:
  std::vector<int> endpoints_;
};

class EnumeratorObject final : public Counted<platform::AudioDeviceEnumerator> {
 public:
  using Counted::Counted;
  HResult EnumAudioEndpoints(platform::AudioDataFlow flow, uint32_t stateMask,
                             platform::AudioDeviceCollection** devices) override {
    ZQ_FAIL_IF(Model().faults, "EnumAudioEndpoints");
    if (!devices) return hr::kPointer;
    // The cast makes a negative value very large, so this one comparison bounds both ends of the
    // range.
    if (static_cast<uint32_t>(flow) > 2) return hr::kInvalidArg;
    std::vector<int> matching;
    for (size_t i = 0; i < Model().endpoints.size(); ++i) {
      const Endpoint& endpoint = Model().endpoints[i];
      // The state is tested as bits: state 1 with mask 5 matches, state 2 with mask 5 does not.
      // Matches keep the model's order, and no match gives an empty collection, not a failure.
      if ((flow == platform::AudioDataFlow::All || endpoint.flow == flow) && (endpoint.state & stateMask)) {
        matching.push_back(static_cast<int>(i));
      }
    }
    return HandOut(devices, new CollectionObject(Shared(), std::move(matching)));
  }
  HResult GetDevice(const std::wstring& id, platform::AudioDevice** device) override {
    ZQ_FAIL_IF(Model().faults, "GetDevice");
    if (!device) return hr::kPointer;
    const int index = Model().FindDevice(id);
    if (index < 0) return hr::kNotFound;
    // The same call name is looked up twice, first in the topology's faults and then in those of
    // the device found, so a fault can hit every lookup or just one device.
    ZQ_FAIL_IF(Model().devices[static_cast<size_t>(index)].faults, "GetDevice");
    // Stays -1 when no endpoint uses the device, which makes the result a filter. If several
    // endpoints name it, the last one is taken.
    int endpoint = -1;
    for (size_t i = 0; i < Model().endpoints.size(); ++i) {
      if (Model().endpoints[i].device == index) endpoint = static_cast<int>(i);
    }
    return HandOut(device, new DeviceObject(Shared(), index, endpoint));
  }
};

#undef ZQ_FAIL_IF

// The topology named by the environment; an empty one when none is named or the file
// is refused (the refusal is reported on standard error and kept for tests).
TopologyPtr CurrentTopology() {
  // Read again for each new enumerator, so a changed variable affects later enumerators while
  // existing objects keep the topology they hold.
  const char* path = std::getenv(kTopologyVariable);
  // An empty value counts as unset. The error text is cleared so that a refusal from an earlier
  // load doesn't linger.
  if (!path || !*path) {
    SetLastTopologyError("");
    return std::make_shared<const Topology>();
  }
  TopologyLoad load = LoadTopologyFile(path);
  // Stored before the outcome is examined, so it replaces the earlier text whether or not this
  // load succeeded.
  SetLastTopologyError(load.error);
  if (!load.topology) {
    std::fprintf(stderr, "emulated audio driver: topology refused: %s\n", load.error.c_str());
    return std::make_shared<const Topology>();
  }
  return load.topology;
}

}  // namespace

// Entry point of the driver. Clears the caller's pointer first, so a "Create" fault leaves it
// null; the object methods above leave theirs untouched on failure. The enumerator takes over the
// topology and passes it on to each object reached from it.
HResult CreateEnumerator(platform::AudioDeviceEnumerator** enumerator) {
  if (!enumerator) return hr::kPointer;
  *enumerator = nullptr;
  TopologyPtr topology = CurrentTopology();
  if (const auto fault = FaultOf(topology->faults, "Create")) return *fault;
  return HandOut(enumerator, new EnumeratorObject(std::move(topology)));
}

// Only registers the factory; the topology is loaded when CreateEnumerator runs.
void InstallAsSystemDriver() { platform::SetAudioDeviceEnumeratorFactory(&CreateEnumerator); }

}  // namespace zq::audiodriver
