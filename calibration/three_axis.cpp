/*
 * Arithmetic for the three-axis calibration: the velocity per volt of the reference signal, the
 * text of a measured velocity with its percent error, and each axis's reference, tare, measured
 * value and name.
 */
#include "calibration/three_axis.h"

#include <cstdio>

namespace calibration {

float velocityFactor(float frequencyHz) {
  // At 160 Hz the factor is 10, at 40 Hz it is 40, and at 700 Hz about 2.29. A frequency of 0
  // gives infinity.
  return 10.0f * 160.0f / frequencyHz;
}

std::string measuredText(float measured, float reference) {
  char text[128];  // room for two of the widest floats
  if (reference > 0.0f) {
    // 5.10 measured against 5.00 gives (0.10 × 100) / 5.00 = 2.0%.
    const float error = (measured - reference) * 100.0f / reference;
    std::snprintf(text, sizeof text, "%6.2f  [%.1f%%]", static_cast<double>(measured),
                  static_cast<double>(error));
  } else {
    std::snprintf(text, sizeof text, "%6.2f", static_cast<double>(measured));
  }
  return text;
}

AxisState axisState(const device::ConfigBlock &config, const device::InputBlock &inputs, Axis a) {
  switch (a) {
    case Axis::Z:
      return {config.refZ, config.coefZ, inputs.valueSZ};
    case Axis::X:
      return {config.refX, config.coefX, inputs.valueWX};
    case Axis::Y:
      // Y breaks out to the shared return below, which also catches any value outside the enum.
      break;
  }
  return {config.refY, config.coefY, inputs.valueY};
}

const char *axisName(Axis a) {
  switch (a) {
    case Axis::Z: return "Z";
    case Axis::X: return "X";
    case Axis::Y: break;
  }
  return "Y";
}

}  // namespace calibration
