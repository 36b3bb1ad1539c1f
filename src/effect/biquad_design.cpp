#include "effect/biquad_design.h"

#include <cmath>

namespace zq {
namespace {

constexpr double kPi = 3.141592653589793;

struct Numerators {
  double b0, b1, b2, a1, a2, d;
};

void Store(BiquadDesign& record, const Numerators& n) {
  // Every coefficient is its numerator multiplied by 1/D.
  const double inverse = 1.0 / n.d;
  record.Values[0] = static_cast<float>(n.b0 * inverse);
  record.Values[1] = static_cast<float>(n.b1 * inverse);
  record.Values[2] = static_cast<float>(n.b2 * inverse);
  record.Values[3] = static_cast<float>(n.a1 * inverse);
  record.Values[4] = static_cast<float>(n.a2 * inverse);
}

void DesignPeaking(BiquadDesign& record, double k, double q, double v, bool boost) {
  const double k2 = k * k;
  const double plain = 1 + k / q + k2;
  const double plainMirror = 1 - k / q + k2;
  const double lifted = 1 + v * k / q + k2;
  const double liftedMirror = 1 - v * k / q + k2;
  const double middle = 2 * (k2 - 1);
  if (boost) {
    Store(record, {lifted, middle, liftedMirror, middle, plainMirror, plain});
  } else {
    Store(record, {plain, middle, plainMirror, middle, liftedMirror, lifted});
  }
  // a1 is the float already stored for b1 (same numerator, same normaliser).
  record.Values[3] = record.Values[1];
}

void DesignLowPass(BiquadDesign& record, double k, double q) {
  const double k2 = k * k;
  Store(record, {k2, 0, k2, 2 * (k2 - 1), 1 - k / q + k2, 1 + k / q + k2});
  record.Values[1] = record.Values[0] + record.Values[0];  // in float
}

void DesignHighPass(BiquadDesign& record, double k, double q) {
  const double k2 = k * k;
  Store(record, {1, 0, 1, 2 * (k2 - 1), 1 - k / q + k2, 1 + k / q + k2});
  record.Values[1] = record.Values[0] * -2.0f;  // in float
}

void DesignLowShelf(BiquadDesign& record, double k, double v, bool boost) {
  const double k2 = k * k;
  const double sqrt2 = std::sqrt(2.0);
  const double sqrt2v = std::sqrt(2 * v);
  const double flat = 1 + sqrt2 * k + k2;
  const double flatMirror = 1 - sqrt2 * k + k2;
  const double flatMiddle = 2 * (k2 - 1);
  const double shelf = 1 + sqrt2v * k + v * k2;
  const double shelfMirror = 1 - sqrt2v * k + v * k2;
  const double shelfMiddle = 2 * (v * k2 - 1);
  if (boost) {
    Store(record, {shelf, shelfMiddle, shelfMirror, flatMiddle, flatMirror, flat});
  } else {
    Store(record, {flat, flatMiddle, flatMirror, shelfMiddle, shelfMirror, shelf});
  }
}

void DesignHighShelf(BiquadDesign& record, double k, double v, bool boost) {
  const double k2 = k * k;
  const double sqrt2 = std::sqrt(2.0);
  const double sqrt2v = std::sqrt(2 * v);
  const double flat = 1 + sqrt2 * k + k2;
  const double flatMirror = 1 - sqrt2 * k + k2;
  const double flatMiddle = 2 * (k2 - 1);
  const double shelf = v + sqrt2v * k + k2;
  const double shelfMirror = v - sqrt2v * k + k2;
  const double shelfMiddle = 2 * (k2 - v);
  if (boost) {
    Store(record, {shelf, shelfMiddle, shelfMirror, flatMiddle, flatMirror, flat});
  } else {
    Store(record, {flat, flatMiddle, flatMirror, shelfMiddle, shelfMirror, shelf});
  }
}

}  // namespace

void DesignBiquad(BiquadDesign& record, double sampleRate) {
  if (record.Values[0] != 0.0f) return;  // holds coefficients already (a NaN also lands here)
  const float typeValue = record.Values[1];
  // Types outside 1..99 (and NaN) are not designed; the range check also keeps the
  // truncating conversion defined.
  if (!(typeValue >= 1.0f && typeValue < 100.0f)) return;
  const auto type = static_cast<int32_t>(typeValue);

  const double gainDb = record.Values[4];
  const double v = std::pow(10.0, std::fabs(gainDb) / 20.0);
  const double k = std::tan(static_cast<double>(record.Values[2]) * kPi / sampleRate);
  const double q = record.Values[3];
  const bool boost = gainDb >= 0;  // -0.0 counts as a boost row, as 0.0 does

  switch (type) {
    case kBiquadPeaking: DesignPeaking(record, k, q, v, boost); break;
    case kBiquadLowPass: DesignLowPass(record, k, q); break;
    case kBiquadHighPass: DesignHighPass(record, k, q); break;
    case kBiquadLowShelf: DesignLowShelf(record, k, v, boost); break;
    case kBiquadHighShelf: DesignHighShelf(record, k, v, boost); break;
    case kBiquadPassThrough: record = BiquadDesign{{1.0f, 0.0f, 0.0f, 0.0f, 0.0f}}; break;
    default: break;  // 6..98: left unchanged
  }
}

}  // namespace zq
