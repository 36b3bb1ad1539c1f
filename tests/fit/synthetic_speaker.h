#pragma once
// A speaker whose response is known: equaliser designs rendered through the library one
// at a time (the renderer's response measurement), their responses summed in dB.
#include <array>

#include "measurement.h"
#include "preset.h"
#include "zelkav_host.h"

namespace zq::test {

// The response at 48 points an octave from 20 Hz to 20 kHz, plus `levelDb`. False
// (with a failure recorded) when a render fails.
bool MeasureSpeaker(render::ZelkavHost& host, const std::array<render::EqualiserBand, 6>& filters, double levelDb,
                    fit::Curve& speaker);

}  // namespace zq::test
