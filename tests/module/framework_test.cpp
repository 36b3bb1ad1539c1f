// The factory's answers and checks, and the agent stub the simulation host offers.
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "module/qnaudio_factory.h"
#include "transport/isst_agent_stub.h"
#include "transport/simulated_module.h"

namespace zq::test {
namespace {

using namespace intel_adsp;
using intel_adsp::qnaudio::QNAudioModuleFactory;

TEST(ModuleFactoryTest, QueryAnswersFour) {
  AudioDspCommEx_iSST::iSSTAgentStub stub;
  QNAudioModuleFactory factory(stub.GetSystemService(), stub.GetLogHandle());
  uint8_t answer = 0;
  EXPECT_EQ(factory.GetPrerequisites(answer), kModuleSuccess);
  EXPECT_EQ(answer, 4);
}

TEST(ModuleFactoryTest, CreateRefusesSettingsThatDoNotFitAndBuildsNothing) {
  struct Case {
    const char* name;
    void (*change)(ModuleInitialSettings&);
    ModuleStatus expected;
  };
  const Case cases[] = {
      {"host settings", [](ModuleInitialSettings&) {}, kModuleSuccess},
      {"mono", [](ModuleInitialSettings& s) { s.channelCount = 1; }, kModuleInvalidSettings},
      {"24-bit", [](ModuleInitialSettings& s) { s.bitDepth = 24; }, kModuleInvalidSettings},
      {"input not whole frames", [](ModuleInitialSettings& s) { s.inputBufferSize = 2044; }, kModuleInvalidSettings},
      {"output not whole frames", [](ModuleInitialSettings& s) { s.outputBufferSize = 12; }, kModuleInvalidSettings},
      {"four channels", [](ModuleInitialSettings& s) { s.channelCount = 4; }, kModuleSuccess},
      {"largest sizes", [](ModuleInitialSettings& s) { s.inputBufferSize = s.outputBufferSize = 0xFFFFFFF8u; },
       kModuleSuccess},
  };
  for (const Case& c : cases) {
    AudioDspCommEx_iSST::iSSTAgentStub stub;
    QNAudioModuleFactory factory(stub.GetSystemService(), stub.GetLogHandle());
    ModuleInitialSettings settings = SimulationInitialSettings();
    c.change(settings);
    alignas(16) static std::byte storage[kSimulatedModuleStorageBytes];
    std::memset(storage, 0xA5, sizeof storage);
    ModulePinRecord pins{};
    EXPECT_EQ(factory.Create(stub, storage, settings, pins), c.expected) << c.name;
    if (c.expected == kModuleSuccess) {
      EXPECT_EQ(pins.inputPinCount, 1u) << c.name;
      EXPECT_EQ(pins.outputPinCount, 1u) << c.name;
      EXPECT_NE(pins.inputPins, nullptr) << c.name;
      const auto* module = std::launder(reinterpret_cast<qnaudio::QNAudioModule*>(storage));
      EXPECT_EQ(module->BitsPerSample(), 32u) << c.name;
      EXPECT_EQ(module->SystemService(), &ModuleSystemServiceTable()) << c.name;
    } else {
      EXPECT_EQ(storage[0], std::byte{0xA5}) << c.name;
      EXPECT_EQ(pins.inputPins, nullptr) << c.name;
    }
  }
}

TEST(AgentStubTest, OffersNothingAndTheServiceRoutineIgnoresEveryCall) {
  AudioDspCommEx_iSST::iSSTAgentStub stub;
  const SystemServiceTable* table = stub.GetSystemService();
  ASSERT_EQ(table, &ModuleSystemServiceTable());
  ASSERT_NE(table->logMessage, nullptr);
  EXPECT_EQ(table->reserved, nullptr);
  table->logMessage(1, "text %d", 2, 3.0);  // any arguments, no effect
  EXPECT_EQ(&stub.GetLogHandle(), &stub.GetLogHandle());
  ModuleHandle handle{};
  AudioDspCommEx_iSST::iSSTAgentStub other;
  QNAudioModuleFactory factory(other.GetSystemService(), other.GetLogHandle());
  EXPECT_EQ(stub.CheckIn(factory, handle, 1), 0);
  EXPECT_EQ(handle.owner, nullptr);
}

}  // namespace
}  // namespace zq::test
