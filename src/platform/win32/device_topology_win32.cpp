// The device-topology seam over Core Audio (mingw-w64's own headers). Each seam
// object owns one reference of the COM interface it wraps and releases it with its
// last reference; COM strings and property values are freed where they are read.
#include <windows.h>
#include <objbase.h>
#include <mmdeviceapi.h>
#include <devicetopology.h>
#include <propidl.h>

#include <atomic>
#include <new>
#include <utility>

#include "platform/device_topology.h"

namespace zq::platform {

namespace {

// One COM reference, released on every path.
template <class T>
class ComRef {
 public:
  ComRef() = default;
  explicit ComRef(T* object) : object_(object) {}
  ~ComRef() { Reset(); }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ComRef(ComRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  T** Put() {
    Reset();
    return &object_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  T* Detach() { return std::exchange(object_, nullptr); }
  void Reset() {
    if (object_) std::exchange(object_, nullptr)->Release();
  }

 private:
  T* object_ = nullptr;
};

// A string the callee allocated with the COM allocator.
class CoString {
 public:
  ~CoString() { CoTaskMemFree(text_); }
  LPWSTR* Put() { return &text_; }
  std::wstring Text() const { return text_ ? std::wstring(text_) : std::wstring(); }

 private:
  LPWSTR text_ = nullptr;
};

// PKEY_AudioEndpoint_GUID.
const PROPERTYKEY kEndpointGuidKey{{0x1DA5D803, 0xD492, 0x4EDD, {0x8C, 0x23, 0xE0, 0xC0, 0xFF, 0xEE, 0x7F, 0x0E}}, 4};

// The seam object over one COM interface.
template <class Interface, class Com>
class Wrapper : public Interface {
 public:
  explicit Wrapper(Com* com) : com_(com) {}
  Wrapper(const Wrapper&) = delete;
  Wrapper& operator=(const Wrapper&) = delete;
  uint32_t AddRef() override { return refs_.fetch_add(1) + 1; }
  uint32_t Release() override {
    const uint32_t left = refs_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
  }
  Com* Native() const { return com_.Get(); }

 protected:
  virtual ~Wrapper() = default;
  Com* operator->() const { return com_.Get(); }

 private:
  ComRef<Com> com_;
  std::atomic<uint32_t> refs_{1};
};

// Wraps the COM reference a successful call produced; the wrapper takes it over.
template <class Seam, class Object, class Com>
HResult Wrap(HRESULT result, ComRef<Com>& com, Seam** out) {
  if (FAILED(result)) return result;
  if (!com.Get()) return hresult::kPointer;
  Com* raw = com.Detach();  // the wrapper takes the reference over
  *out = new (std::nothrow) Object(raw);
  if (!*out) {
    raw->Release();
    return hresult::kOutOfMemory;
  }
  return result;
}

#define ZQ_NEED(out) \
  if (!(out)) return hresult::kPointer; \
  *(out) = nullptr

HResult TakeString(HRESULT result, CoString& text, std::wstring* out) {
  if (SUCCEEDED(result)) *out = text.Text();
  return result;
}

class KsControlWin32 final : public Wrapper<KsControl, IKsControl> {
 public:
  using Wrapper::Wrapper;
  HResult KsProperty(const void* property, uint32_t propertyLength, void* data, uint32_t dataLength,
                     uint32_t* bytesReturned) override {
    ULONG returned = 0;
    const HRESULT result = (*this)->KsProperty(static_cast<PKSPROPERTY>(const_cast<void*>(property)), propertyLength,
                                               data, dataLength, &returned);
    if (bytesReturned) *bytesReturned = returned;
    return result;
  }
};

template <class Selector>
class SelectorWin32 final : public Wrapper<AudioSelector, Selector> {
 public:
  using Wrapper<AudioSelector, Selector>::Wrapper;
  HResult GetSelection(uint32_t* localId) override {
    if (!localId) return hresult::kPointer;
    UINT id = 0;
    const HRESULT result = this->Native()->GetSelection(&id);
    *localId = id;
    return result;
  }
  HResult SetSelection(uint32_t localId) override { return this->Native()->SetSelection(localId, nullptr); }
};

class TopologyWin32;
class ConnectorWin32;

class PartsListWin32 final : public Wrapper<TopologyPartsList, IPartsList> {
 public:
  using Wrapper::Wrapper;
  HResult GetCount(uint32_t* count) override {
    if (!count) return hresult::kPointer;
    UINT n = 0;
    const HRESULT result = (*this)->GetCount(&n);
    *count = n;
    return result;
  }
  HResult GetPart(uint32_t index, TopologyPart** part) override;
};

class PartWin32 final : public Wrapper<TopologyPart, IPart> {
 public:
  using Wrapper::Wrapper;
  HResult GetLocalId(uint32_t* localId) override {
    if (!localId) return hresult::kPointer;
    UINT id = 0;
    const HRESULT result = (*this)->GetLocalId(&id);
    *localId = id;
    return result;
  }
  HResult GetPartType(PartType* type) override {
    if (!type) return hresult::kPointer;
    ::PartType native = ::Connector;
    const HRESULT result = (*this)->GetPartType(&native);
    *type = static_cast<PartType>(native);
    return result;
  }
  HResult EnumPartsIncoming(TopologyPartsList** parts) override {
    ZQ_NEED(parts);
    ComRef<IPartsList> list;
    const HRESULT result = (*this)->EnumPartsIncoming(list.Put());
    return FAILED(result) || !list.Get() ? result : Wrap<TopologyPartsList, PartsListWin32>(result, list, parts);
  }
  HResult EnumPartsOutgoing(TopologyPartsList** parts) override {
    ZQ_NEED(parts);
    ComRef<IPartsList> list;
    const HRESULT result = (*this)->EnumPartsOutgoing(list.Put());
    return FAILED(result) || !list.Get() ? result : Wrap<TopologyPartsList, PartsListWin32>(result, list, parts);
  }
  HResult GetTopologyObject(DeviceTopology** topology) override;
  HResult ActivateInputSelector(AudioSelector** selector) override {
    ZQ_NEED(selector);
    ComRef<IAudioInputSelector> native;
    const HRESULT result = (*this)->Activate(CLSCTX_ALL, __uuidof(IAudioInputSelector), native.PutVoid());
    return Wrap<AudioSelector, SelectorWin32<IAudioInputSelector>>(result, native, selector);
  }
  HResult ActivateOutputSelector(AudioSelector** selector) override {
    ZQ_NEED(selector);
    ComRef<IAudioOutputSelector> native;
    const HRESULT result = (*this)->Activate(CLSCTX_ALL, __uuidof(IAudioOutputSelector), native.PutVoid());
    return Wrap<AudioSelector, SelectorWin32<IAudioOutputSelector>>(result, native, selector);
  }
  HResult QueryConnector(TopologyConnector** connector) override;
};

class ConnectorWin32 final : public Wrapper<TopologyConnector, IConnector> {
 public:
  using Wrapper::Wrapper;
  HResult GetType(ConnectorType* type) override {
    if (!type) return hresult::kPointer;
    ::ConnectorType native = ::Unknown_Connector;
    const HRESULT result = (*this)->GetType(&native);
    *type = static_cast<ConnectorType>(native);
    return result;
  }
  HResult IsConnected(bool* connected) override {
    if (!connected) return hresult::kPointer;
    BOOL native = FALSE;
    const HRESULT result = (*this)->IsConnected(&native);
    *connected = native != FALSE;
    return result;
  }
  HResult GetConnectedTo(TopologyConnector** other) override {
    ZQ_NEED(other);
    ComRef<IConnector> native;
    const HRESULT result = (*this)->GetConnectedTo(native.Put());
    return Wrap<TopologyConnector, ConnectorWin32>(result, native, other);
  }
  HResult GetConnectorIdConnectedTo(std::wstring* id) override {
    if (!id) return hresult::kPointer;
    CoString text;
    return TakeString((*this)->GetConnectorIdConnectedTo(text.Put()), text, id);
  }
  HResult GetDeviceIdConnectedTo(std::wstring* id) override {
    if (!id) return hresult::kPointer;
    CoString text;
    return TakeString((*this)->GetDeviceIdConnectedTo(text.Put()), text, id);
  }
  HResult QueryPart(TopologyPart** part) override {
    ZQ_NEED(part);
    ComRef<IPart> native;
    const HRESULT result = (*this)->QueryInterface(__uuidof(IPart), native.PutVoid());
    return Wrap<TopologyPart, PartWin32>(result, native, part);
  }
};

class TopologyWin32 final : public Wrapper<DeviceTopology, IDeviceTopology> {
 public:
  using Wrapper::Wrapper;
  HResult GetConnectorCount(uint32_t* count) override {
    if (!count) return hresult::kPointer;
    UINT n = 0;
    const HRESULT result = (*this)->GetConnectorCount(&n);
    *count = n;
    return result;
  }
  HResult GetConnector(uint32_t index, TopologyConnector** connector) override {
    ZQ_NEED(connector);
    ComRef<IConnector> native;
    const HRESULT result = (*this)->GetConnector(index, native.Put());
    return Wrap<TopologyConnector, ConnectorWin32>(result, native, connector);
  }
  HResult GetDeviceId(std::wstring* id) override {
    if (!id) return hresult::kPointer;
    CoString text;
    return TakeString((*this)->GetDeviceId(text.Put()), text, id);
  }
  HResult GetSignalPath(TopologyPart* from, TopologyPart* to, bool rejectMixedPaths, TopologyPartsList** path) override {
    ZQ_NEED(path);
    const auto* a = dynamic_cast<PartWin32*>(from);
    const auto* b = dynamic_cast<PartWin32*>(to);
    if (!a || !b) return hresult::kInvalidArg;
    ComRef<IPartsList> native;
    const HRESULT result = (*this)->GetSignalPath(a->Native(), b->Native(), rejectMixedPaths ? TRUE : FALSE, native.Put());
    return FAILED(result) || !native.Get() ? result : Wrap<TopologyPartsList, PartsListWin32>(result, native, path);
  }
};

HResult PartsListWin32::GetPart(uint32_t index, TopologyPart** part) {
  ZQ_NEED(part);
  ComRef<IPart> native;
  const HRESULT result = (*this)->GetPart(index, native.Put());
  return Wrap<TopologyPart, PartWin32>(result, native, part);
}

HResult PartWin32::GetTopologyObject(DeviceTopology** topology) {
  ZQ_NEED(topology);
  ComRef<IDeviceTopology> native;
  const HRESULT result = (*this)->GetTopologyObjects(native.Put());  // mingw-w64's spelling of GetTopologyObject
  return Wrap<DeviceTopology, TopologyWin32>(result, native, topology);
}

HResult PartWin32::QueryConnector(TopologyConnector** connector) {
  ZQ_NEED(connector);
  ComRef<IConnector> native;
  const HRESULT result = (*this)->QueryInterface(__uuidof(IConnector), native.PutVoid());
  return Wrap<TopologyConnector, ConnectorWin32>(result, native, connector);
}

class PropertyStoreWin32 final : public Wrapper<DevicePropertyStore, IPropertyStore> {
 public:
  using Wrapper::Wrapper;
  HResult GetEndpointGuidText(std::wstring* text) override {
    if (!text) return hresult::kPointer;
    PROPVARIANT value;
    PropVariantInit(&value);
    HRESULT result = (*this)->GetValue(kEndpointGuidKey, &value);
    if (SUCCEEDED(result)) {
      if (value.vt == VT_LPWSTR && value.pwszVal) {
        *text = value.pwszVal;
      } else {
        result = DISP_E_TYPEMISMATCH;  // no text where the endpoint's GUID should be
      }
    }
    PropVariantClear(&value);
    return result;
  }
};

class EndpointWin32 final : public Wrapper<AudioEndpoint, IMMEndpoint> {
 public:
  using Wrapper::Wrapper;
  HResult GetDataFlow(AudioDataFlow* flow) override {
    if (!flow) return hresult::kPointer;
    EDataFlow native = eRender;
    const HRESULT result = (*this)->GetDataFlow(&native);
    *flow = static_cast<AudioDataFlow>(native);
    return result;
  }
};

class DeviceWin32 final : public Wrapper<AudioDevice, IMMDevice> {
 public:
  using Wrapper::Wrapper;
  HResult GetId(std::wstring* id) override {
    if (!id) return hresult::kPointer;
    CoString text;
    return TakeString((*this)->GetId(text.Put()), text, id);
  }
  HResult OpenPropertyStore(DevicePropertyStore** store) override {
    ZQ_NEED(store);
    ComRef<IPropertyStore> native;
    const HRESULT result = (*this)->OpenPropertyStore(STGM_READ, native.Put());
    return Wrap<DevicePropertyStore, PropertyStoreWin32>(result, native, store);
  }
  HResult QueryEndpoint(AudioEndpoint** endpoint) override {
    ZQ_NEED(endpoint);
    ComRef<IMMEndpoint> native;
    const HRESULT result = (*this)->QueryInterface(__uuidof(IMMEndpoint), native.PutVoid());
    return Wrap<AudioEndpoint, EndpointWin32>(result, native, endpoint);
  }
  HResult ActivateDeviceTopology(DeviceTopology** topology) override {
    ZQ_NEED(topology);
    ComRef<IDeviceTopology> native;
    const HRESULT result = (*this)->Activate(__uuidof(IDeviceTopology), CLSCTX_ALL, nullptr, native.PutVoid());
    return Wrap<DeviceTopology, TopologyWin32>(result, native, topology);
  }
  HResult ActivateKsControl(KsControl** control) override {
    ZQ_NEED(control);
    ComRef<IKsControl> native;
    const HRESULT result = (*this)->Activate(__uuidof(IKsControl), CLSCTX_ALL, nullptr, native.PutVoid());
    return Wrap<KsControl, KsControlWin32>(result, native, control);
  }
};

class CollectionWin32 final : public Wrapper<AudioDeviceCollection, IMMDeviceCollection> {
 public:
  using Wrapper::Wrapper;
  HResult GetCount(uint32_t* count) override {
    if (!count) return hresult::kPointer;
    UINT n = 0;
    const HRESULT result = (*this)->GetCount(&n);
    *count = n;
    return result;
  }
  HResult Item(uint32_t index, AudioDevice** device) override {
    ZQ_NEED(device);
    ComRef<IMMDevice> native;
    const HRESULT result = (*this)->Item(index, native.Put());
    return Wrap<AudioDevice, DeviceWin32>(result, native, device);
  }
};

class EnumeratorWin32 final : public Wrapper<AudioDeviceEnumerator, IMMDeviceEnumerator> {
 public:
  using Wrapper::Wrapper;
  HResult EnumAudioEndpoints(AudioDataFlow flow, uint32_t stateMask, AudioDeviceCollection** devices) override {
    ZQ_NEED(devices);
    ComRef<IMMDeviceCollection> native;
    const HRESULT result = (*this)->EnumAudioEndpoints(static_cast<EDataFlow>(flow), stateMask, native.Put());
    return Wrap<AudioDeviceCollection, CollectionWin32>(result, native, devices);
  }
  HResult GetDevice(const std::wstring& id, AudioDevice** device) override {
    ZQ_NEED(device);
    ComRef<IMMDevice> native;
    const HRESULT result = (*this)->GetDevice(id.c_str(), native.Put());
    return Wrap<AudioDevice, DeviceWin32>(result, native, device);
  }
};

#undef ZQ_NEED

}  // namespace

HResult CreateSystemAudioDeviceEnumerator(AudioDeviceEnumerator** enumerator) {
  if (!enumerator) return hresult::kPointer;
  *enumerator = nullptr;
  ComRef<IMMDeviceEnumerator> native;
  const HRESULT result =
      CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator), native.PutVoid());
  return Wrap<AudioDeviceEnumerator, EnumeratorWin32>(result, native, enumerator);
}

}  // namespace zq::platform
