// Queue order, replacement and packing, and the endpoint ids of the command line.
#include <gtest/gtest.h>

#include "boardlink/hardware_thread_param.h"
#include "boardlink/param_queues.h"

namespace zq {
namespace {

std::shared_ptr<const std::vector<int32_t>> Values(std::vector<int32_t> v) {
  return std::make_shared<const std::vector<int32_t>>(std::move(v));
}

// Values in queue order, as (index, first value).
std::vector<std::pair<int32_t, int32_t>> Order(const ModuleParamQueue& queue) {
  std::vector<std::pair<int32_t, int32_t>> order;
  for (const auto& [key, values] : queue) order.emplace_back(key.index, (*values)[0]);
  return order;
}

TEST(ModuleParamQueue, TwoPrioritiesAreTwoEntriesUnlessTheOlderWouldArriveLast) {
  using Order_ = std::vector<std::pair<int32_t, int32_t>>;
  {
    ModuleParamQueue queue;  // mute, then unmute: both go, the unmute last
    QueueModuleParam(queue, 12, 1000, Values({1}));
    QueueModuleParam(queue, 2, 500, Values({5}));
    QueueModuleParam(queue, 12, 0, Values({2}));
    EXPECT_EQ(Order(queue), (Order_{{12, 1}, {2, 5}, {12, 2}}));
  }
  {
    ModuleParamQueue queue;  // unmute, then mute: the older unmute would arrive last
    QueueModuleParam(queue, 12, 0, Values({2}));
    QueueModuleParam(queue, 2, 500, Values({5}));
    QueueModuleParam(queue, 12, 1000, Values({1}));
    EXPECT_EQ(Order(queue), (Order_{{12, 1}, {2, 5}}));
  }
  {
    ModuleParamQueue queue;  // the same priority twice: the latest values only
    QueueModuleParam(queue, 12, 1000, Values({1}));
    QueueModuleParam(queue, 12, 1000, Values({3}));
    EXPECT_EQ(Order(queue), (Order_{{12, 3}}));
  }
}

TEST(ModuleParamQueue, BatchTakesTheFirstEntryEvenWhenItAloneIsTooLarge) {
  ModuleParamQueue queue, batch;
  QueueModuleParam(queue, 62, 1000, Values(std::vector<int32_t>(128, 1)));
  QueueModuleParam(queue, 1, 1000, Values({1}));
  EXPECT_EQ(CollectModuleBatch(queue, batch, 2, false), 3) << "the single value comes first and fits alone";
  batch.clear();
  EXPECT_EQ(CollectModuleBatch(queue, batch, 2, false), 130);
  EXPECT_TRUE(queue.empty());

  int32_t block[130];
  EXPECT_EQ(PackParameterBlock(batch, block), 130);
  EXPECT_EQ(block[0], 1 << 16 | 62);
  EXPECT_EQ(block[1], 128);
}

TEST(RegisterWriteQueue, RunsStopAtGapsAndAtMaxWords) {
  RegisterWriteQueue queue;
  RegisterShadow shadow;
  const int32_t values[3] = {1, 0, 3};
  QueueRegisterWrites(queue, 0x1000, values, 3);
  QueueRegisterWrites(queue, 0x2000, values + 1, 1);  // 0
  int32_t words[8];
  RegisterRun run = CollectRegisterRun(queue, shadow, words, 2);
  EXPECT_EQ(run.startAddress, 0x1000u);
  EXPECT_EQ(run.words, 2);
  EXPECT_TRUE(run.changed);
  run = CollectRegisterRun(queue, shadow, words, 8);
  EXPECT_EQ(run.startAddress, 0x1008u);
  EXPECT_EQ(run.words, 1);
  run = CollectRegisterRun(queue, shadow, words, 8);
  EXPECT_EQ(run.startAddress, 0x2000u);
  EXPECT_EQ(run.words, 1);
  EXPECT_FALSE(run.changed) << "a new address counts as holding 0";
  EXPECT_EQ(shadow.size(), 4u);
}

TEST(EndpointIds, TakeTheGuidAfterTheFirstClosingBraceAndDot) {
  struct Case {
    const char* value;
    const wchar_t* guid;  // null: all zero
  };
  const Case cases[] = {
      {"{0.0.0.00000000}.{6ba7b810-9dad-11d1-80b4-00c04fd430c8}", L"{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}"},
      {"{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}", L"{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}"},
      {"{0.0.0.00000000}.garbage", nullptr},
      {"6BA7B810-9DAD-11D1-80B4-00C04FD430C8", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const platform::Guid guid = EndpointGuidFromValue(c.value);
    if (c.guid) {
      EXPECT_EQ(platform::GuidToText(guid), c.guid) << c.value;
    } else {
      EXPECT_TRUE(guid.IsZero()) << c.value;
    }
  }
}

TEST(EndpointIds, RecordReadsBothKeysFromTheCommandLine) {
  HiFi2HardwareThreadProcParam record(1,
                                      "x iepid:{0.0.1.00000000}.{11111111-2222-3333-4444-555555555555} "
                                      "oepid:{0.0.0.00000000}.{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE} y",
                                      nullptr, nullptr, 2, false, nullptr, 20, 4088);
  EXPECT_EQ(platform::GuidToText(record.inEndpointId), L"{11111111-2222-3333-4444-555555555555}");
  EXPECT_EQ(platform::GuidToText(record.outEndpointId), L"{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}");
  HiFi2HardwareThreadProcParam none(1, nullptr, nullptr, nullptr, 2, false, nullptr, 20, 4088);
  EXPECT_TRUE(none.outEndpointId.IsZero());
  EXPECT_TRUE(none.commandLine.empty());
}

}  // namespace
}  // namespace zq
