// Every call of the driver that the search makes, failing in turn: the line the search
// logs, how far the failure reaches (the endpoint or the whole search), which pins were
// still probed, and that every reference taken is released on the way out.
#include "discovery_fault_cases.h"

namespace zq::test {
namespace {

class DiscoveryFaultTable : public DiscoveryTest, public ::testing::WithParamInterface<DiscoveryFault> {};

TEST_P(DiscoveryFaultTable, LineOutcomeAndReferences) {
  const DiscoveryFault& c = GetParam();
  json topology = LaptopTopology();
  ApplyDiscoveryFault(topology, c);
  const SearchRun run = Search(topology, c.dataFlow);

  EXPECT_EQ(run.result, c.outcome);
  EXPECT_TRUE(ContainsInOrder(run.lines, c.lines));
  std::vector<std::string> probed;
  for (const uint32_t pin : c.pinsProbed) probed.push_back("Using pin id: " + std::to_string(pin));
  EXPECT_EQ(LinesStartingWith(run.lines, "Using pin id: "), probed);
  EXPECT_EQ(run.hasControl, c.outcome == 0);
  EXPECT_EQ(run.pinId, c.outcome == 0 ? c.pinsProbed.back() : 0u);
  EXPECT_EQ(run.objectsLeft, 0) << "every reference taken is released";
}

INSTANTIATE_TEST_SUITE_P(Calls, DiscoveryFaultTable, ::testing::ValuesIn(DiscoveryFaults()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zq::test
