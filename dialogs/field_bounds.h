// The bounds that the parameter dialogs put on a sensor's settings. Every
// other way of changing those settings (the command-line tool) checks them
// against the same numbers, with the same field exchange and messages.
#pragma once

#include <cstdint>

namespace dialogs::bounds {

struct Range {
  float lo;
  float hi;
};

// Setpoints dialog (145).
inline constexpr Range kSetpoint{0.0f, 1000.0f};  // warn1, alarm1, ..., alarm3
inline constexpr Range kAlarmSamples{1.0f, 100.0f};
inline constexpr Range kFullScale{1.0f, 1000.0f};  // value at maximum current
inline constexpr Range kAveragingSamples{1.0f, 32.0f};
inline constexpr int kLastDacMode = 2;  // rows "4-20 мА", "0-20 мА", "0-24 мА"

// Additional settings dialog (157). The ADC voltages (x10 mV) end at the float
// nearest to 614.4, so that an entry of exactly 614.4 passes.
inline constexpr Range kAdcVoltage{0.0f, 614.4f};
inline constexpr Range kAdcOverloadDelay{0.0f, 5000.0f};
inline constexpr Range kMaxRmsStep{0.0f, 50.0f};
inline constexpr Range kMaxSpectrumLine{0.0f, 1000000.0f};
inline constexpr Range kStartFrequencyIndex{1.0f, 100.0f};

// Exchange-parameter dialog (139): Modbus addresses 0-247.
inline constexpr uint8_t kMinAddress = 0;
inline constexpr uint8_t kMaxAddress = 247;

}  // namespace dialogs::bounds
