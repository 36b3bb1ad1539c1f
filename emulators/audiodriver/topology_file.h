#pragma once
// Reading the emulated driver's topology file. A file that is malformed or names a
// missing target is refused: the result is empty and the error names the file and
// the place ("endpoints[1].connectedTo: no connector 'wave/bridge'").
#include <memory>
#include <string>

#include "topology_model.h"

namespace zq::audiodriver {

struct TopologyLoad {
  std::shared_ptr<const Topology> topology;  // null when refused
  std::string error;
};

TopologyLoad LoadTopologyFile(const std::string& path);
TopologyLoad ParseTopology(const std::string& text, const std::string& fileName);

}  // namespace zq::audiodriver
