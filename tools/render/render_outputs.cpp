/*
 * Keeps the plans in the order they were added, commits them in that order, and on destruction
 * without a full commit removes the names written under.
 */
#include "render_outputs.h"

#include <filesystem>

namespace zq::render {

namespace fs = std::filesystem;

RenderOutputs::~RenderOutputs() {
  if (committed_) return;
  for (const OutputPlan& f : files_) {
    std::error_code ignored;
    fs::remove(f.partial, ignored);
  }
}

std::string RenderOutputs::Add(const std::string& path) {
  OutputPlan plan;
  if (!PlanOutput(path, force_, plan, error_)) return "";
  files_.push_back(plan);
  return plan.partial;
}

bool RenderOutputs::Commit(std::string& error) {
  for (const OutputPlan& f : files_) {
    // The first failure ends the loop with committed_ still false, so the destructor clears away
    // the partial names.
    if (!CommitOutput(f, error)) return false;
  }
  committed_ = true;
  return true;
}

std::string RenderOutputs::Named(std::string message) const {
  for (const OutputPlan& f : files_) {
    for (size_t at; (at = message.find(f.partial)) != std::string::npos;) message.replace(at, f.partial.size(), f.asked);
  }
  return message;
}

}  // namespace zq::render
