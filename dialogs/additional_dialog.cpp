/*
 * CAddSet's field exchange ties each of the six additional settings to its edit control. Each
 * setting is checked against its range in field_bounds.h.
 */
#include "dialogs/additional_dialog.h"

#include "dialogs/field_bounds.h"
#include "resources/settings_dialogs.h"

namespace dialogs {

using namespace resources;

CAddSet::CAddSet(QWidget *parent) : FieldDialog(kAdditionalDialog, parent) {}

void CAddSet::exchangeFields(FieldExchange &fx) {
  using namespace bounds;
  // Both ADC voltages share one range, so a typed 614.4 passes for either field.
  fx.field(kAdcMinVoltageEdit, values.adcMinVoltage, kAdcVoltage.lo, kAdcVoltage.hi);
  fx.field(kAdcMaxVoltageEdit, values.adcMaxVoltage, kAdcVoltage.lo, kAdcVoltage.hi);
  fx.field(kAdcOverloadDelayEdit, values.adcOverloadDelay, kAdcOverloadDelay.lo,
           kAdcOverloadDelay.hi);
  fx.field(kMaxRmsStepEdit, values.maxRmsStep, kMaxRmsStep.lo, kMaxRmsStep.hi);
  fx.field(kMaxSpectrumLineEdit, values.maxSpectrumLine, kMaxSpectrumLine.lo, kMaxSpectrumLine.hi);
  fx.field(kStartFrequencyIndexEdit, values.startFrequencyIndex, kStartFrequencyIndex.lo,
           kStartFrequencyIndex.hi);
}

}  // namespace dialogs
