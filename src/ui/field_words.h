#pragma once
// How the window names a value field in its labels, hints and panels: the field's label split
// into its words and its unit ("Hubgeschwindigkeit (mm/min)": "Hubgeschwindigkeit", "mm/min").

#include <QString>

#include "model/layer_fields.h"

namespace lumaskop {

struct FieldWords {
  QString name;  // the label without its unit
  QString unit;  // empty for a value without one (PWM)
};

FieldWords field_words(LayerField field);

// "Startzeit (s):" and "Endzeit (s):" for the exposure; "Startwert (unit):" and
// "Endwert (unit):" for any other field, without the brackets for one without a unit.
QString start_label_text(LayerField field);
QString end_label_text(LayerField field);
// The same labels for the area curve: "Wert bei kleinster Flaeche (unit):" and "Wert bei
// groesster Flaeche (unit):", without the brackets for a field without a unit.
QString area_start_label_text(LayerField field);
QString area_end_label_text(LayerField field);

// The hint under the buttons: which column 'Kurve berechnen' fills for field.
QString hint_text(LayerField field);

// A value of field with its unit, as the layer window's panel shows it ("75.00 mm/min").
QString value_with_unit(float value, LayerField field);

}  // namespace lumaskop
