#pragma once
// The audio device topology and kernel-streaming property calls, as far as the search
// for the DSP module walks them: endpoints, their connectors and parts, the wave
// filter with its software-IO connectors and signal paths, and a KS control.
//
// On Windows these are thin wrappers over the Core Audio interfaces; on POSIX they
// are the emulated audio driver (emulators/audiodriver), described by the topology
// file named in ZQ_AUDIO_TOPOLOGY. Objects are reference counted like the interfaces
// they stand for: every object handed out through an out parameter carries one
// reference that the receiver releases (TopologyRef does so). Results are HRESULTs,
// so callers can report the exact failure.
#include <cstdint>
#include <string>
#include <utility>

#include "platform/guid.h"

namespace zq::platform {

using HResult = int32_t;

namespace hresult {
constexpr HResult kOk = 0;
constexpr HResult kFalse = 1;
constexpr HResult kNotImplemented = static_cast<HResult>(0x80004001);  // E_NOTIMPL
constexpr HResult kNoInterface = static_cast<HResult>(0x80004002);     // E_NOINTERFACE
constexpr HResult kPointer = static_cast<HResult>(0x80004003);         // E_POINTER
constexpr HResult kFail = static_cast<HResult>(0x80004005);            // E_FAIL
constexpr HResult kOutOfMemory = static_cast<HResult>(0x8007000E);     // E_OUTOFMEMORY
constexpr HResult kInvalidArg = static_cast<HResult>(0x80070057);      // E_INVALIDARG
constexpr HResult kNotFound = static_cast<HResult>(0x80070490);        // HRESULT_FROM_WIN32(ERROR_NOT_FOUND)
constexpr HResult kMoreData = static_cast<HResult>(0x800700EA);        // HRESULT_FROM_WIN32(ERROR_MORE_DATA)
constexpr HResult kSetNotFound = static_cast<HResult>(0x80070492);     // HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND)
}  // namespace hresult

enum class AudioDataFlow : uint32_t { Render = 0, Capture = 1, All = 2 };
constexpr uint32_t kDeviceStateActive = 0x1;

enum class ConnectorType : uint32_t {
  Unknown = 0,
  PhysicalInternal = 1,
  PhysicalExternal = 2,
  SoftwareIO = 3,
  SoftwareFixed = 4,
  Network = 5,
};
enum class PartType : uint32_t { Connector = 0, Subunit = 1 };

// The reference count every topology object carries.
class TopologyObject {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~TopologyObject() = default;
};

// Owns one reference; releases it when replaced or destroyed.
template <class T>
class TopologyRef {
 public:
  TopologyRef() = default;
  ~TopologyRef() { Reset(); }
  TopologyRef(const TopologyRef&) = delete;
  TopologyRef& operator=(const TopologyRef&) = delete;
  TopologyRef(TopologyRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  TopologyRef& operator=(TopologyRef&& other) noexcept {
    if (this != &other) {
      Reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }

  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // Releases what is held and hands out the slot for a call that returns a reference.
  T** Put() {
    Reset();
    return &object_;
  }
  void Reset() {
    if (object_) std::exchange(object_, nullptr)->Release();
  }
  // Takes over a reference the caller owns.
  void Attach(T* object) {
    Reset();
    object_ = object;
  }
  T* Detach() { return std::exchange(object_, nullptr); }

 private:
  T* object_ = nullptr;
};

// IKsControl::KsProperty: property bytes in, data buffer in/out, bytes returned.
class KsControl : public TopologyObject {
 public:
  virtual HResult KsProperty(const void* property, uint32_t propertyLength, void* data, uint32_t dataLength,
                             uint32_t* bytesReturned) = 0;
};

class AudioSelector : public TopologyObject {  // IAudioInputSelector / IAudioOutputSelector
 public:
  virtual HResult GetSelection(uint32_t* localId) = 0;
  virtual HResult SetSelection(uint32_t localId) = 0;
};

class DeviceTopology;
class TopologyConnector;
class TopologyPartsList;

class TopologyPart : public TopologyObject {  // IPart
 public:
  virtual HResult GetLocalId(uint32_t* localId) = 0;
  virtual HResult GetPartType(PartType* type) = 0;
  // The list is null (with a success result) when no part follows.
  virtual HResult EnumPartsIncoming(TopologyPartsList** parts) = 0;
  virtual HResult EnumPartsOutgoing(TopologyPartsList** parts) = 0;
  virtual HResult GetTopologyObject(DeviceTopology** topology) = 0;
  virtual HResult ActivateInputSelector(AudioSelector** selector) = 0;
  virtual HResult ActivateOutputSelector(AudioSelector** selector) = 0;
  // QueryInterface for the connector of a connector part.
  virtual HResult QueryConnector(TopologyConnector** connector) = 0;
};

class TopologyPartsList : public TopologyObject {  // IPartsList
 public:
  virtual HResult GetCount(uint32_t* count) = 0;
  virtual HResult GetPart(uint32_t index, TopologyPart** part) = 0;
};

class TopologyConnector : public TopologyObject {  // IConnector
 public:
  virtual HResult GetType(ConnectorType* type) = 0;
  virtual HResult IsConnected(bool* connected) = 0;
  virtual HResult GetConnectedTo(TopologyConnector** other) = 0;
  virtual HResult GetConnectorIdConnectedTo(std::wstring* id) = 0;
  virtual HResult GetDeviceIdConnectedTo(std::wstring* id) = 0;
  // QueryInterface for the connector's part.
  virtual HResult QueryPart(TopologyPart** part) = 0;
};

class DeviceTopology : public TopologyObject {  // IDeviceTopology
 public:
  virtual HResult GetConnectorCount(uint32_t* count) = 0;
  virtual HResult GetConnector(uint32_t index, TopologyConnector** connector) = 0;
  virtual HResult GetDeviceId(std::wstring* id) = 0;
  // Parts of this topology only; a missing path is a failure result.
  virtual HResult GetSignalPath(TopologyPart* from, TopologyPart* to, bool rejectMixedPaths,
                                TopologyPartsList** path) = 0;
};

class AudioEndpoint : public TopologyObject {  // IMMEndpoint
 public:
  virtual HResult GetDataFlow(AudioDataFlow* flow) = 0;
};

class DevicePropertyStore : public TopologyObject {  // IPropertyStore, opened for reading
 public:
  // The PKEY_AudioEndpoint_GUID value, a braced GUID text.
  virtual HResult GetEndpointGuidText(std::wstring* text) = 0;
};

class AudioDevice : public TopologyObject {  // IMMDevice
 public:
  virtual HResult GetId(std::wstring* id) = 0;
  virtual HResult OpenPropertyStore(DevicePropertyStore** store) = 0;
  virtual HResult QueryEndpoint(AudioEndpoint** endpoint) = 0;
  virtual HResult ActivateDeviceTopology(DeviceTopology** topology) = 0;
  virtual HResult ActivateKsControl(KsControl** control) = 0;
};

class AudioDeviceCollection : public TopologyObject {  // IMMDeviceCollection
 public:
  virtual HResult GetCount(uint32_t* count) = 0;
  virtual HResult Item(uint32_t index, AudioDevice** device) = 0;
};

class AudioDeviceEnumerator : public TopologyObject {  // IMMDeviceEnumerator
 public:
  virtual HResult EnumAudioEndpoints(AudioDataFlow flow, uint32_t stateMask, AudioDeviceCollection** devices) = 0;
  virtual HResult GetDevice(const std::wstring& id, AudioDevice** device) = 0;
};

// Creates the device enumerator: the installed factory when there is one, otherwise
// the system's (Windows) or the emulated driver's (POSIX). The calling thread must
// have initialised COM on Windows.
HResult CreateAudioDeviceEnumerator(AudioDeviceEnumerator** enumerator);

// The system's enumerator, defined by the platform's implementation.
HResult CreateSystemAudioDeviceEnumerator(AudioDeviceEnumerator** enumerator);

// Replaces the enumerator's creation (the Windows tests install the emulated driver);
// null restores the system's. Not thread-safe: install before any search runs.
using AudioDeviceEnumeratorFactory = HResult (*)(AudioDeviceEnumerator** enumerator);
void SetAudioDeviceEnumeratorFactory(AudioDeviceEnumeratorFactory factory);

}  // namespace zq::platform
