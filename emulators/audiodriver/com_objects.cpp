// The COM objects of the emulated driver's Windows face. Each one takes over one
// reference of the seam object it answers for and releases it with its own last
// reference, so both counts (this face's and the driver's) fall to zero together once
// a caller has released everything it took.
//
// An interface reached through QueryInterface from another (IMMEndpoint from IMMDevice,
// IPart from IConnector and back) is a new object over a new seam object: the seam's
// own query carries the fault knobs of that call. Such a pair does not share one
// IUnknown identity; the library never compares identities.
#include "com_objects.h"

#include <objbase.h>
#include <mmdeviceapi.h>
#include <devicetopology.h>
#include <propidl.h>
#include <propsys.h>

#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "audio_driver.h"

namespace zq::audiodriver {

namespace {

// Translates Core Audio and kernel streaming calls into calls on seam objects and wraps the
// objects those calls produce in new COM objects. A caller starts at CreateComEnumerator and walks
// from enumerator through collection and device to topology, connectors, parts and selectors, or
// from a device to its property store or KS control. ComObject supplies counting and interface
// queries; a typical derived method checks its out pointer, lets the seam fill a local, then
// passes the outcome on through HandOut for objects or CoString for text. Nothing is cached, so
// asking twice asks the seam twice and yields two separate objects.
std::atomic<int64_t> g_comObjects{0};
// Grows for the life of the process and is not reset, so a test has to compare readings taken
// before and after.
std::atomic<int64_t> g_misuses{0};

// PKEY_AudioEndpoint_GUID, the one property the store answers with a value.
const PROPERTYKEY kEndpointGuidKey{{0x1DA5D803, 0xD492, 0x4EDD, {0x8C, 0x23, 0xE0, 0xC0, 0xFF, 0xEE, 0x7F, 0x0E}}, 4};
// The Win32 code sits in the low 16 bits under 0x8007: 0x490 is 1168. The literal does not fit a
// signed 32-bit HRESULT, hence the cast.
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x80070490);     // HRESULT_FROM_WIN32(ERROR_NOT_FOUND)
// 0x492 is 1170, the code kernel streaming uses for a set that a filter does not implement, as
// opposed to an unknown item within a known set.
constexpr HRESULT kSetNotFound = static_cast<HRESULT>(0x80070492);  // HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND)

// One interface over one seam object.
template <class Interface, class Seam>
class ComObject : public Interface {
 public:
  // Takes over one reference of `seam`.
  explicit ComObject(Seam* seam) : seam_(seam) { g_comObjects.fetch_add(1); }
  // A copy would release the same seam reference a second time, and would lower g_comObjects
  // without having raised it.
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  // IUnknown and the object's own interface return this same object with one more reference. Other
  // interfaces go to QueryOther, which hands out a separate object and leaves this count alone.
  // The out pointer is nulled first, so a refused query leaves null behind.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(Interface))) {
      AddRef();
      *object = static_cast<Interface*>(this);
      return S_OK;
    }
    return QueryOther(iid, object);
  }
  // An object whose last reference is gone releases its seam object and stops counting
  // as alive, but its memory stays: an AddRef or Release that still reaches it (a
  // caller releasing too often, or using a reference it gave back) is counted as a
  // misuse instead of corrupting the heap. A test server's objects are few.
  ULONG STDMETHODCALLTYPE AddRef() override {
    if (dead_.load()) {
      g_misuses.fetch_add(1);
      return 0;
    }
    return refs_.fetch_add(1) + 1;
  }
  // fetch_sub returns the count before the subtraction, so the last reference gives 1 - 1 = 0 and
  // enters the cleanup branch. There is no delete on this path, and the dead_ check at the top
  // depends on that, because it reads the object after its end.
  ULONG STDMETHODCALLTYPE Release() override {
    if (dead_.load()) {
      g_misuses.fetch_add(1);
      return 0;
    }
    const ULONG left = refs_.fetch_sub(1) - 1;
    if (left == 0) {
      // Set before the seam reference goes, so an AddRef or Release arriving from here on is
      // counted as a misuse and cannot run the cleanup again.
      dead_.store(true);
      seam_->Release();
      // Lowered after the seam release: once this object no longer counts as alive, its seam
      // reference has already been given back. DllCanUnloadNow and the leak checks read both
      // counts.
      g_comObjects.fetch_sub(1);
    }
    return left;
  }
  // Borrowed: no reference is added, and the pointer is not cleared when the object dies, so it
  // may be used only while the caller holds a reference to this object.
  Seam* SeamObject() const { return seam_; }

 protected:
  // Protected, so code outside the hierarchy cannot delete an object that is meant to end through
  // Release.
  virtual ~ComObject() = default;
  // Interfaces beyond the object's own (a new object over the seam's query).
  virtual HRESULT QueryOther(REFIID, void**) { return E_NOINTERFACE; }
  // Lets derived classes write (*this)->Method() to call the seam, while this->Method() remains
  // the COM method, often of the same name.
  Seam* operator->() const { return seam_; }

 private:
  Seam* seam_;
  // Starts at 1: the creator owns that reference, so HandOut can pass the object on without an
  // AddRef.
  std::atomic<ULONG> refs_{1};
  std::atomic<bool> dead_{false};
};

// Hands the caller a new COM object over the seam object a call produced: a failure
// (or a success without an object, such as an empty parts list) passes through with
// a null out parameter. `seam` is taken by reference: it is read only after the call
// in the first argument has filled it, whatever order the arguments are evaluated in.
template <class Com, class Interface, class Seam>
HRESULT HandOut(HRESULT result, Seam*& seam, Interface** out) {
  *out = nullptr;
  // The caller receives null in either case, so a seam object that came along with a failure has
  // to be released here or its reference would be lost.
  if (FAILED(result) || !seam) {
    if (seam) seam->Release();
    return result;
  }
  Com* object = new (std::nothrow) Com(seam);
  // The constructor did not run, so nothing has taken over the seam reference yet and it is still
  // this function's to release.
  if (!object) {
    seam->Release();
    return E_OUTOFMEMORY;
  }
  *out = object;
  // The seam's own code is returned instead of a plain S_OK, so a success code other than S_OK
  // also reaches the caller.
  return result;
}

// A string for the caller to free with CoTaskMemFree.
HRESULT CoString(HRESULT result, const std::wstring& text, LPWSTR* out) {
  *out = nullptr;
  if (FAILED(result)) return result;
  // Counts the terminator: with the two-byte wchar_t of Windows, a three-character text takes (3 +
  // 1) * 2 = 8 bytes. An empty text still allocates two bytes, so the caller gets an empty string
  // and not null.
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!copy) return E_OUTOFMEMORY;
  std::memcpy(copy, text.c_str(), bytes);
  *out = copy;
  return result;
}

// Has to come before the seam call: with no place to store the answer, an object produced by the
// seam would have no owner. The semicolon comes from the place of use.
#define ZQ_OUT(out) \
  if (!(out)) return E_POINTER

class KsControlCom final : public ComObject<IKsControl, platform::KsControl> {
 public:
  using ComObject::ComObject;
  // Lengths and buffers go to the seam unchanged, so checking them is left to the driver. The
  // result is also passed on unchanged.
  HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY property, ULONG propertyLength, void* data, ULONG dataLength,
                                       ULONG* bytesReturned) override {
    // The seam gets a real counter even if the caller passed null for bytesReturned. It is copied
    // back on failure too, since KS callers learn the needed buffer size from a call that fails
    // with "more data".
    uint32_t returned = 0;
    const HRESULT result = (*this)->KsProperty(property, propertyLength, data, dataLength, &returned);
    if (bytesReturned) *bytesReturned = returned;
    return result;
  }
  // The driver's filters answer properties only.
  HRESULT STDMETHODCALLTYPE KsMethod(PKSMETHOD, ULONG, void*, ULONG, ULONG* bytesReturned) override {
    if (bytesReturned) *bytesReturned = 0;
    return kSetNotFound;
  }
  HRESULT STDMETHODCALLTYPE KsEvent(PKSEVENT, ULONG, void*, ULONG, ULONG* bytesReturned) override {
    if (bytesReturned) *bytesReturned = 0;
    return kSetNotFound;
  }
};

// Input and output selectors share one seam type and the same two methods, so the template
// argument decides only which COM interface the object answers to. The base depends on that
// argument, which is why its members are reached through this->.
template <class Selector>
class SelectorCom final : public ComObject<Selector, platform::AudioSelector> {
 public:
  using ComObject<Selector, platform::AudioSelector>::ComObject;
  HRESULT STDMETHODCALLTYPE GetSelection(UINT* localId) override {
    ZQ_OUT(localId);
    uint32_t id = 0;
    const HRESULT result = this->SeamObject()->GetSelection(&id);
    *localId = id;
    return result;
  }
  // The second argument, the event context for change notifications, is dropped: parts here refuse
  // to register notification callbacks.
  HRESULT STDMETHODCALLTYPE SetSelection(UINT localId, LPCGUID) override {
    return this->SeamObject()->SetSelection(localId);
  }
};

class PartCom;
class ConnectorCom;
class TopologyCom;

class PartsListCom final : public ComObject<IPartsList, platform::TopologyPartsList> {
 public:
  using ComObject::ComObject;
  HRESULT STDMETHODCALLTYPE GetCount(UINT* count) override {
    ZQ_OUT(count);
    uint32_t n = 0;
    const HRESULT result = (*this)->GetCount(&n);
    *count = n;
    return result;
  }
  // Defined below PartCom, because HandOut constructs a PartCom and needs the complete class.
  HRESULT STDMETHODCALLTYPE GetPart(UINT index, IPart** part) override;
};

class PartCom final : public ComObject<IPart, platform::TopologyPart> {
 public:
  using ComObject::ComObject;
  // The pointer is nulled even though the call is not implemented, so a caller that frees it
  // regardless passes null to CoTaskMemFree, which is harmless.
  HRESULT STDMETHODCALLTYPE GetName(LPWSTR* name) override {
    ZQ_OUT(name);
    *name = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetLocalId(UINT* localId) override {
    ZQ_OUT(localId);
    uint32_t id = 0;
    const HRESULT result = (*this)->GetLocalId(&id);
    *localId = id;
    return result;
  }
  HRESULT STDMETHODCALLTYPE GetGlobalId(LPWSTR* id) override {
    ZQ_OUT(id);
    *id = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetPartType(::PartType* type) override {
    ZQ_OUT(type);
    // A starting value for a seam call that fails without writing; it is then stored in the
    // caller's variable next to the failure code. The cast below converts by number, so the seam's
    // enumerators must keep the numeric values of the Windows ones.
    platform::PartType seamType = platform::PartType::Connector;
    const HRESULT result = (*this)->GetPartType(&seamType);
    *type = static_cast<::PartType>(seamType);
    return result;
  }
  HRESULT STDMETHODCALLTYPE GetSubType(GUID*) override { return E_NOTIMPL; }
  // Zero controls agrees with GetControlInterface, which rejects every index. Selectors are
  // reached through Activate instead.
  HRESULT STDMETHODCALLTYPE GetControlInterfaceCount(UINT* count) override {
    ZQ_OUT(count);
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetControlInterface(UINT, IControlInterface** control) override {
    ZQ_OUT(control);
    *control = nullptr;
    return E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE EnumPartsIncoming(IPartsList** parts) override {
    ZQ_OUT(parts);
    platform::TopologyPartsList* seam = nullptr;
    return HandOut<PartsListCom>((*this)->EnumPartsIncoming(&seam), seam, parts);
  }
  HRESULT STDMETHODCALLTYPE EnumPartsOutgoing(IPartsList** parts) override {
    ZQ_OUT(parts);
    platform::TopologyPartsList* seam = nullptr;
    return HandOut<PartsListCom>((*this)->EnumPartsOutgoing(&seam), seam, parts);
  }
  HRESULT STDMETHODCALLTYPE GetTopologyObjects(IDeviceTopology** topology) override;
  // The requested interface picks the seam call, and the seam decides whether this part has such a
  // selector. The class context is ignored. An interface other than the two selectors returns
  // E_NOINTERFACE without reaching the seam.
  HRESULT STDMETHODCALLTYPE Activate(DWORD, REFIID iid, void** object) override {
    ZQ_OUT(object);
    *object = nullptr;
    platform::AudioSelector* seam = nullptr;
    if (IsEqualIID(iid, __uuidof(IAudioInputSelector))) {
      return HandOut<SelectorCom<IAudioInputSelector>>((*this)->ActivateInputSelector(&seam), seam,
                                                       reinterpret_cast<IAudioInputSelector**>(object));
    }
    if (IsEqualIID(iid, __uuidof(IAudioOutputSelector))) {
      return HandOut<SelectorCom<IAudioOutputSelector>>((*this)->ActivateOutputSelector(&seam), seam,
                                                        reinterpret_cast<IAudioOutputSelector**>(object));
    }
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE RegisterControlChangeCallback(REFGUID, IControlChangeNotify*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnregisterControlChangeCallback(IControlChangeNotify*) override { return E_NOTIMPL; }

 protected:
  HRESULT QueryOther(REFIID iid, void** object) override;
};

class ConnectorCom final : public ComObject<IConnector, platform::TopologyConnector> {
 public:
  using ComObject::ComObject;
  HRESULT STDMETHODCALLTYPE GetType(::ConnectorType* type) override {
    ZQ_OUT(type);
    platform::ConnectorType seamType = platform::ConnectorType::Unknown;
    const HRESULT result = (*this)->GetType(&seamType);
    *type = static_cast<::ConnectorType>(seamType);
    return result;
  }
  HRESULT STDMETHODCALLTYPE GetDataFlow(DataFlow*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ConnectTo(IConnector*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Disconnect() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsConnected(WINBOOL* connected) override {
    ZQ_OUT(connected);
    // WINBOOL is an int while the seam writes a bool, so the caller's variable cannot be passed
    // through directly.
    bool seamConnected = false;
    const HRESULT result = (*this)->IsConnected(&seamConnected);
    *connected = seamConnected ? TRUE : FALSE;
    return result;
  }
  // Yields a connector of its own with its own reference, so the caller releases both ends of the
  // connection separately.
  HRESULT STDMETHODCALLTYPE GetConnectedTo(IConnector** other) override {
    ZQ_OUT(other);
    platform::TopologyConnector* seam = nullptr;
    return HandOut<ConnectorCom>((*this)->GetConnectedTo(&seam), seam, other);
  }
  HRESULT STDMETHODCALLTYPE GetConnectorIdConnectedTo(LPWSTR* id) override {
    ZQ_OUT(id);
    std::wstring text;
    return CoString((*this)->GetConnectorIdConnectedTo(&text), text, id);
  }
  HRESULT STDMETHODCALLTYPE GetDeviceIdConnectedTo(LPWSTR* id) override {
    ZQ_OUT(id);
    std::wstring text;
    return CoString((*this)->GetDeviceIdConnectedTo(&text), text, id);
  }

 protected:
  HRESULT QueryOther(REFIID iid, void** object) override {
    if (!IsEqualIID(iid, __uuidof(IPart))) return E_NOINTERFACE;
    // PartCom is already complete here, so this body can stay in the class; the opposite
    // direction, PartCom::QueryOther, has to follow ConnectorCom.
    platform::TopologyPart* seam = nullptr;
    return HandOut<PartCom>((*this)->QueryPart(&seam), seam, reinterpret_cast<IPart**>(object));
  }
};

// Counterpart of ConnectorCom::QueryOther. Going from connector to part and back gives three COM
// objects, each of which needs its own Release.
HRESULT PartCom::QueryOther(REFIID iid, void** object) {
  if (!IsEqualIID(iid, __uuidof(IConnector))) return E_NOINTERFACE;
  platform::TopologyConnector* seam = nullptr;
  return HandOut<ConnectorCom>((*this)->QueryConnector(&seam), seam, reinterpret_cast<IConnector**>(object));
}

HRESULT PartsListCom::GetPart(UINT index, IPart** part) {
  ZQ_OUT(part);
  platform::TopologyPart* seam = nullptr;
  return HandOut<PartCom>((*this)->GetPart(index, &seam), seam, part);
}

class TopologyCom final : public ComObject<IDeviceTopology, platform::DeviceTopology> {
 public:
  using ComObject::ComObject;
  HRESULT STDMETHODCALLTYPE GetConnectorCount(UINT* count) override {
    ZQ_OUT(count);
    uint32_t n = 0;
    const HRESULT result = (*this)->GetConnectorCount(&n);
    *count = n;
    return result;
  }
  HRESULT STDMETHODCALLTYPE GetConnector(UINT index, IConnector** connector) override {
    ZQ_OUT(connector);
    platform::TopologyConnector* seam = nullptr;
    return HandOut<ConnectorCom>((*this)->GetConnector(index, &seam), seam, connector);
  }
  HRESULT STDMETHODCALLTYPE GetSubunitCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetSubunit(UINT, ISubUnit** subunit) override {
    ZQ_OUT(subunit);
    *subunit = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetPartById(UINT, IPart** part) override {
    ZQ_OUT(part);
    *part = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetDeviceId(LPWSTR* id) override {
    ZQ_OUT(id);
    std::wstring text;
    return CoString((*this)->GetDeviceId(&text), text, id);
  }
  // Both parts have to be objects of this face, because the seam needs the seam parts beneath
  // them. They are lent for the call, and the caller keeps its references.
  HRESULT STDMETHODCALLTYPE GetSignalPath(IPart* from, IPart* to, WINBOOL rejectMixedPaths, IPartsList** path) override {
    ZQ_OUT(path);
    *path = nullptr;
    // Parts of another implementation are not this topology's.
    auto* a = dynamic_cast<PartCom*>(from);
    // dynamic_cast also turns a null argument into null, so a missing part gets the same
    // E_INVALIDARG as a foreign one.
    auto* b = dynamic_cast<PartCom*>(to);
    if (!a || !b) return E_INVALIDARG;
    platform::TopologyPartsList* seam = nullptr;
    return HandOut<PartsListCom>((*this)->GetSignalPath(a->SeamObject(), b->SeamObject(), rejectMixedPaths != FALSE, &seam),
                                 seam, path);
  }
};

HRESULT PartCom::GetTopologyObjects(IDeviceTopology** topology) {
  ZQ_OUT(topology);
  platform::DeviceTopology* seam = nullptr;
  return HandOut<TopologyCom>((*this)->GetTopologyObject(&seam), seam, topology);
}

class PropertyStoreCom final : public ComObject<IPropertyStore, platform::DevicePropertyStore> {
 public:
  using ComObject::ComObject;
  // Answered without the seam. The count of 1 has to agree with GetAt, which accepts index 0
  // alone.
  HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override {
    ZQ_OUT(count);
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAt(DWORD index, PROPERTYKEY* key) override {
    ZQ_OUT(key);
    if (index != 0) return E_INVALIDARG;
    *key = kEndpointGuidKey;
    return S_OK;
  }
  // The endpoint GUID as text the caller frees with PropVariantClear; any other key
  // is empty, as the system answers a property the device does not have.
  HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override {
    ZQ_OUT(value);
    // Leaves the variant as VT_EMPTY, which is what the caller finds for another key or after a
    // failure, so PropVariantClear can be called on it in every case.
    PropVariantInit(value);
    // A property key is the pair of format GUID and number, so another property of the same GUID
    // is also answered as empty.
    if (!IsEqualGUID(key.fmtid, kEndpointGuidKey.fmtid) || key.pid != kEndpointGuidKey.pid) return S_OK;
    std::wstring text;
    LPWSTR copy = nullptr;
    const HRESULT result = CoString((*this)->GetEndpointGuidText(&text), text, &copy);
    if (SUCCEEDED(result)) {
      // The type is set only once the copy exists. From then on the variant owns the string, and
      // PropVariantClear frees it according to this tag.
      value->vt = VT_LPWSTR;
      value->pwszVal = copy;
    }
    return result;
  }
  // The store is read-only, so writing and committing are both refused with access denied.
  HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY, REFPROPVARIANT) override { return STG_E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE Commit() override { return STG_E_ACCESSDENIED; }
};

class EndpointCom final : public ComObject<IMMEndpoint, platform::AudioEndpoint> {
 public:
  using ComObject::ComObject;
  HRESULT STDMETHODCALLTYPE GetDataFlow(EDataFlow* flow) override {
    ZQ_OUT(flow);
    platform::AudioDataFlow seamFlow = platform::AudioDataFlow::Render;
    const HRESULT result = (*this)->GetDataFlow(&seamFlow);
    *flow = static_cast<EDataFlow>(seamFlow);
    return result;
  }
};

class DeviceCom final : public ComObject<IMMDevice, platform::AudioDevice> {
 public:
  using ComObject::ComObject;
  // The way from an endpoint into its topology or its KS filter. The class context and activation
  // parameters are ignored, and other interfaces, such as the audio client, return E_NOINTERFACE.
  HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD, PROPVARIANT*, void** object) override {
    ZQ_OUT(object);
    *object = nullptr;
    if (IsEqualIID(iid, __uuidof(IDeviceTopology))) {
      platform::DeviceTopology* seam = nullptr;
      // The cast only gives the untyped slot its interface type. HandOut then stores a pointer
      // converted to that interface, which is what the caller expects to find there.
      return HandOut<TopologyCom>((*this)->ActivateDeviceTopology(&seam), seam, reinterpret_cast<IDeviceTopology**>(object));
    }
    if (IsEqualIID(iid, __uuidof(IKsControl))) {
      platform::KsControl* seam = nullptr;
      return HandOut<KsControlCom>((*this)->ActivateKsControl(&seam), seam, reinterpret_cast<IKsControl**>(object));
    }
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD, IPropertyStore** store) override {
    ZQ_OUT(store);
    platform::DevicePropertyStore* seam = nullptr;
    return HandOut<PropertyStoreCom>((*this)->OpenPropertyStore(&seam), seam, store);
  }
  HRESULT STDMETHODCALLTYPE GetId(LPWSTR* id) override {
    ZQ_OUT(id);
    std::wstring text;
    return CoString((*this)->GetId(&text), text, id);
  }
  // The seam keeps no state per device; the enumeration's state mask already chose.
  HRESULT STDMETHODCALLTYPE GetState(DWORD*) override { return E_NOTIMPL; }

 protected:
  // A device reveals its data flow only through IMMEndpoint, so a caller that wants to know render
  // from capture queries for it here.
  HRESULT QueryOther(REFIID iid, void** object) override {
    if (!IsEqualIID(iid, __uuidof(IMMEndpoint))) return E_NOINTERFACE;
    platform::AudioEndpoint* seam = nullptr;
    return HandOut<EndpointCom>((*this)->QueryEndpoint(&seam), seam, reinterpret_cast<IMMEndpoint**>(object));
  }
};

class CollectionCom final : public ComObject<IMMDeviceCollection, platform::AudioDeviceCollection> {
 public:
  using ComObject::ComObject;
  HRESULT STDMETHODCALLTYPE GetCount(UINT* count) override {
    ZQ_OUT(count);
    uint32_t n = 0;
    const HRESULT result = (*this)->GetCount(&n);
    *count = n;
    return result;
  }
  // The index is not checked here: the seam judges the range, and its failure code comes back with
  // a null device.
  HRESULT STDMETHODCALLTYPE Item(UINT index, IMMDevice** device) override {
    ZQ_OUT(device);
    platform::AudioDevice* seam = nullptr;
    return HandOut<DeviceCom>((*this)->Item(index, &seam), seam, device);
  }
};

class EnumeratorCom final : public ComObject<IMMDeviceEnumerator, platform::AudioDeviceEnumerator> {
 public:
  using ComObject::ComObject;
  // The flow is converted by number, so eCapture, which is 1, reaches the seam as the enumerator
  // with value 1. The state mask passes through unchanged.
  HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow flow, DWORD stateMask, IMMDeviceCollection** devices) override {
    ZQ_OUT(devices);
    platform::AudioDeviceCollection* seam = nullptr;
    return HandOut<CollectionCom>(
        (*this)->EnumAudioEndpoints(static_cast<platform::AudioDataFlow>(flow), stateMask, &seam), seam, devices);
  }
  // The driver has no default endpoint of its own.
  HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow, ERole, IMMDevice** device) override {
    ZQ_OUT(device);
    *device = nullptr;
    return kNotFound;
  }
  HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR id, IMMDevice** device) override {
    ZQ_OUT(device);
    *device = nullptr;
    // Checked before the seam call, which takes the text itself and not a pointer to fill. The
    // device pointer is already null by then.
    if (!id) return E_POINTER;
    platform::AudioDevice* seam = nullptr;
    return HandOut<DeviceCom>((*this)->GetDevice(id, &seam), seam, device);
  }
  HRESULT STDMETHODCALLTYPE RegisterEndpointNotificationCallback(IMMNotificationClient*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnregisterEndpointNotificationCallback(IMMNotificationClient*) override {
    return E_NOTIMPL;
  }
};

#undef ZQ_OUT

}  // namespace

// Entry point for the class factory. HandOut makes the enumerator with one reference, which
// belongs to this function.
HRESULT CreateComEnumerator(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  IMMDeviceEnumerator* enumerator = nullptr;
  platform::AudioDeviceEnumerator* seam = nullptr;
  const HRESULT result = HandOut<EnumeratorCom>(CreateEnumerator(&seam), seam, &enumerator);
  if (FAILED(result)) return result;
  // A supported interface takes the count from 1 to 2, and the Release below brings it back to 1,
  // the caller's. With an unsupported one the Release takes it from 1 to 0, which gives back the
  // seam enumerator too, and the caller gets the query's error and null.
  const HRESULT query = enumerator->QueryInterface(iid, object);
  enumerator->Release();
  return query;
}

// A snapshot: other threads may create or release objects right after the read, so it is exact
// only while callers are idle.
int64_t ComObjectsAlive() { return g_comObjects.load(); }

int64_t ComMisuses() { return g_misuses.load(); }

}  // namespace zq::audiodriver
