#pragma once
// The DSP module framework as the effect module sees it: the module and factory
// interfaces it implements, the system agent it is created through, and the records
// exchanged at creation and per buffer. Written for this library from what the module
// needs; on the DSP the framework supplies its own.
//
// The interfaces carry no virtual destructor: the slots are exactly the operations
// listed, in that order, and nobody deletes a module through them (modules live in
// storage their host provides).
#include <cstddef>
#include <cstdint>
#include <new>

namespace intel_adsp {

using ModuleStatus = uint32_t;
constexpr ModuleStatus kModuleSuccess = 0;
constexpr ModuleStatus kModuleInvalidSettings = 10;  // create refuses the initial settings

// Where a configuration fragment sits in its message.
enum class FragmentPosition : int32_t { Middle = 0, First = 1, Last = 2, Single = 3 };
inline bool IsFirstFragment(FragmentPosition p) { return p == FragmentPosition::First || p == FragmentPosition::Single; }

// Processing modes: 0 runs the module, 1 passes the stream through.
constexpr int32_t kProcessingModeNormal = 0;
constexpr int32_t kProcessingModeBypass = 1;

// A stream buffer is a data reference and a size in bytes.
struct InputStreamBuffer {
  const uint8_t* data;
  size_t size;
  bool endOfStream;
};
struct OutputStreamBuffer {
  uint8_t* data;
  size_t size;
};

// The 40-byte initial settings record handed to a factory's create (little-endian).
struct ModuleInitialSettings {
  uint32_t cyclesPerChunk;
  uint32_t inputBufferSize;   // bytes
  uint32_t outputBufferSize;  // bytes
  uint32_t memoryPages;
  uint32_t samplingFrequency;
  uint32_t bitDepth;
  uint32_t channelMap;
  uint32_t channelConfiguration;
  uint32_t interleavingStyle;
  uint8_t channelCount;
  uint8_t validBitDepth;
  uint8_t sampleType;
  uint8_t reserved;
};
static_assert(sizeof(ModuleInitialSettings) == 40);
static_assert(offsetof(ModuleInitialSettings, inputBufferSize) == 4);
static_assert(offsetof(ModuleInitialSettings, outputBufferSize) == 8);
static_assert(offsetof(ModuleInitialSettings, memoryPages) == 12);
static_assert(offsetof(ModuleInitialSettings, samplingFrequency) == 16);
static_assert(offsetof(ModuleInitialSettings, bitDepth) == 20);
static_assert(offsetof(ModuleInitialSettings, channelMap) == 24);
static_assert(offsetof(ModuleInitialSettings, channelConfiguration) == 28);
static_assert(offsetof(ModuleInitialSettings, interleavingStyle) == 32);
static_assert(offsetof(ModuleInitialSettings, channelCount) == 36);
static_assert(offsetof(ModuleInitialSettings, validBitDepth) == 37);
static_assert(offsetof(ModuleInitialSettings, sampleType) == 38);
static_assert(offsetof(ModuleInitialSettings, reserved) == 39);

// The system service table: two routine slots. The module's log and service calls go
// through the first.
struct SystemServiceTable {
  void (*logMessage)(...);
  void (*reserved)();
};

// What the agent keeps per checked-in module, and the log handle it hands out.
struct ModuleHandle {
  void* owner;
};
struct LogHandle {
  uint32_t level;
};

// One pin of a module: the stream buffer it is bound to for the current call.
struct ModulePin {
  void* stream;
};

// Filled by create: where the module's pins are and how many there are.
struct ModulePinRecord {
  ModulePin* inputPins;
  uint32_t inputPinCount;
  ModulePin* outputPins;
  uint32_t outputPinCount;
};

class ProcessingModuleInterface;
class ProcessingModuleFactoryInterface;

// Implemented by the host of the modules.
class SystemAgentInterface {
 public:
  // Slot 0: the second check-in form (a module checked in with its factory).
  virtual int32_t CheckIn(ProcessingModuleFactoryInterface& factory, ModuleHandle& handle, uint32_t moduleId) = 0;
  // Slot 1: check-in of a new module with the address of its handle field.
  virtual void CheckIn(ProcessingModuleInterface& module, ModuleHandle& handle) = 0;
  // Slot 2: the system service table the module keeps.
  virtual const SystemServiceTable* GetSystemService() = 0;
  // Slot 3: the log handle.
  virtual LogHandle& GetLogHandle() = 0;

 protected:
  ~SystemAgentInterface() = default;
};

class ProcessingModuleInterface {
 public:
  // Slot 0: one buffer per pin.
  virtual ModuleStatus Process(const InputStreamBuffer* inputs, OutputStreamBuffer* outputs) = 0;
  // Slot 1.
  virtual void Reset() = 0;
  // Slot 2.
  virtual void SetProcessingMode(int32_t mode) = 0;
  // Slot 3.
  virtual void GetProcessingMode(int32_t& mode) = 0;
  // Slot 4: dataOffsetSize is the total size on the first fragment, else the offset.
  virtual ModuleStatus SetConfiguration(uint32_t configId, FragmentPosition position, uint32_t dataOffsetSize,
                                        const uint8_t* fragment, size_t fragmentSize, uint8_t* response,
                                        size_t& responseSize) = 0;
  // Slot 5.
  virtual ModuleStatus GetConfiguration(uint32_t configId, FragmentPosition position, uint32_t& dataOffsetSize,
                                        uint8_t* fragment, size_t& fragmentSize) = 0;

 protected:
  ~ProcessingModuleInterface() = default;
};

// The framework base part of a module with fixed pin counts: what the agent handed
// out at construction, the pins and the agent's check-in area.
template <int InputPins, int OutputPins>
class ProcessingModule : public ProcessingModuleInterface {
 public:
  ProcessingModule(const ProcessingModule&) = delete;
  ProcessingModule& operator=(const ProcessingModule&) = delete;

  void DescribePins(ModulePinRecord& pins) {
    pins.inputPins = inputPins_;
    pins.inputPinCount = InputPins;
    pins.outputPins = outputPins_;
    pins.outputPinCount = OutputPins;
  }
  const SystemServiceTable* SystemService() const { return systemService_; }

 protected:
  explicit ProcessingModule(SystemAgentInterface& agent)
      : systemService_(agent.GetSystemService()), inputPins_{}, outputPins_{}, handle_{} {
    agent.CheckIn(*this, handle_);
  }
  ~ProcessingModule() = default;

 private:
  const SystemServiceTable* systemService_;
  ModulePin inputPins_[InputPins];
  ModulePin outputPins_[OutputPins];
  ModuleHandle handle_;
};

class ProcessingModuleFactoryInterface {
 public:
  // Slot 0: the factory's answer to the framework's query.
  virtual ModuleStatus GetPrerequisites(uint8_t& answer) = 0;
  // Slot 1: builds a module into `storage` (null: nothing is built).
  virtual ModuleStatus Create(SystemAgentInterface& agent, void* storage, const ModuleInitialSettings& settings,
                              ModulePinRecord& pins) = 0;

 protected:
  ~ProcessingModuleFactoryInterface() = default;
};

// The factory base of one module type: keeps the service table and log handle it was
// constructed with and places the module into host storage.
template <typename Factory, typename Module>
class ProcessingModuleFactory : public ProcessingModuleFactoryInterface {
 public:
  ProcessingModuleFactory(const SystemServiceTable* systemService, LogHandle& logHandle)
      : systemService_(systemService), logHandle_(logHandle) {}
  const SystemServiceTable* SystemService() const { return systemService_; }
  LogHandle& Log() const { return logHandle_; }

 protected:
  ~ProcessingModuleFactory() = default;
  static Module* Place(void* storage, SystemAgentInterface& agent) { return ::new (storage) Module(agent); }

 private:
  const SystemServiceTable* systemService_;
  LogHandle& logHandle_;
};

}  // namespace intel_adsp
