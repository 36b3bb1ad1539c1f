// A measured response's text (the measurement programs' exports): any bytes parse into
// a curve the fit can use (two or more finite points, frequencies rising above 0) or
// fail with what is wrong; a parsed curve smooths to finite levels.
#include <cmath>
#include <cstdint>
#include <string>

#include "measurement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  zq::fit::Curve curve;
  std::string error;
  if (!zq::fit::ParseCurve(text, curve, error)) {
    if (error.empty() || !curve.hz.empty()) __builtin_trap();
    return 0;
  }
  if (curve.hz.size() < 2 || curve.hz.size() != curve.db.size()) __builtin_trap();
  for (size_t i = 0; i < curve.hz.size(); ++i) {
    if (!(curve.hz[i] > 0) || !std::isfinite(curve.hz[i]) || !std::isfinite(curve.db[i])) __builtin_trap();
    if (i > 0 && !(curve.hz[i] > curve.hz[i - 1])) __builtin_trap();
  }
  for (double v : zq::fit::Smooth(curve, zq::fit::LogGrid(20, 20000, 12), 6)) {
    if (!std::isfinite(v)) __builtin_trap();
  }
  return 0;
}
