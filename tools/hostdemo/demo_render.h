#pragma once
// The host demo's render of the built-in demo (Windows build): the renderer's own
// render job, preset and demo signal, so the samples equal the Linux renderer's.
namespace zq::hostdemo {

// Parses --mode host|sim|offload, -o FILE and --demo-seconds S; returns the exit status.
int RenderDemo(int argc, char** argv);

}  // namespace zq::hostdemo
