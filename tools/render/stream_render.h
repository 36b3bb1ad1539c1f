#pragma once
// A render from a file (or the demo) to the output files as it streams: the input
// converted to the effect's 48 kHz and handed out a block at a time, the effect's
// result converted to the output's rate and written, every stage measured on the way
// (the input, the chain at 48 kHz, the output as the file holds it) for the summary and
// the levels over time. What it holds does not grow with the file.
#include <cstdint>
#include <functional>
#include <string>

#include "automation.h"
#include "render_input.h"
#include "render_job.h"
#include "render_options.h"
#include "render_outputs.h"
#include "summary.h"
#include "zelkav_host.h"

namespace zq::render {

// Renders `input` with `options`' output settings into files registered with
// `outputs` (the sound file, and the levels file when asked for, whose input columns
// are the stream's channels `inputColumns` names: the file's own), filling the
// summary's measured parts: the input and output streams with their levels and
// loudness, the read's clipping and layout, and what RenderStream reports.
// `progress` gets the 48 kHz frames done now and then. False with `error` set (named
// as the user named the files); the files are then not committed.
bool StreamRender(ZelkavHost& host, const Preset& preset, const Automation* automation, const RenderOptions& options,
                  RenderInput& input, const std::vector<int32_t>& inputColumns, RenderOutputs& outputs,
                  RenderSummary& summary, RenderResult& result, std::string& error,
                  const std::function<void(int64_t)>& progress);

}  // namespace zq::render
