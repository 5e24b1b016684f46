// What the channel S and W calibration dialogs tell of their points: why a
// press of "S" took no point, and that a voltage typed by hand stays in force.
#pragma once

namespace resources {

// Controls both dialogs have, under the same ids.
enum CalibrationPointControl : int {
  kPointRefusal = 2400,  // the line under the points: why the last "S" took no point
  kUsTyped = 2401,       // beside the Us edit: "вручную" while a typed Us is in force
};

// Beside an edit whose typed and entered value replaces the measured one.
inline constexpr const char *kTypedMark = "вручную";

// Why "S" took no point; %1 is the voltage, as its "U=" label shows it.
inline constexpr const char *kRefusedSameVoltage =
    "Точка не взята: точка при U=%1 уже снята (две точки при одном напряжении не дают кривой).";
inline constexpr const char *kRefusedNotFinite =
    "Точка не взята: напряжение или значение точки — не конечное число.";
inline constexpr const char *kRefusedNoReference =
    "Точка не взята: нет эталонного виброперемещения (нет значения модуля, напряжение не введено).";

}  // namespace resources
