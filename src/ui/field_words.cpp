/*
 * Turns a field's label into the words and unit the window shows. field_words splits the label at
 * its last bracketed part, and the label builders put that unit after a fixed word. The exposure
 * field is the exception throughout: it keeps its own fixed texts, including the table's own hint,
 * whose lines are already broken.
 */
#include "ui/field_words.h"

#include "analysis/views.h"
#include "ui/control_table.h"
#include "ui/qt_text.h"

namespace lumaskop {

FieldWords field_words(LayerField field) {
  const QString label = to_qstring(field_info(field).label);
  // The unit is the label's closing bracket, as in "Belichtung (s)".
  const qsizetype open = label.lastIndexOf(QStringLiteral(" ("));
  // A label without " (" or without a closing ')' is all name and no unit, so the label builders
  // leave out the brackets.
  if (open < 0 || !label.endsWith(QLatin1Char(')'))) return {label, {}};
  // Worked example with "Belichtung (s)" (size 14, open 10): left(10) gives "Belichtung", and
  // mid(12, 14 - 10 - 3 = 1) gives "s", which drops " (" and ")".
  return {label.left(open), label.mid(open + 2, label.size() - open - 3)};
}

namespace {

QString bound_label(LayerField field, const QString& exposure_text, const QString& word) {
  // The exposure ignores word and unit and takes the caller's fixed text, so its labels stay as
  // the control table words them.
  if (field == LayerField::exposure) return exposure_text;
  const QString unit = field_words(field).unit;
  return unit.isEmpty() ? word + QLatin1Char(':') : QStringLiteral("%1 (%2):").arg(word, unit);
}

}  // namespace

QString start_label_text(LayerField field) {
  return bound_label(field, QStringLiteral("Startzeit (s):"), QStringLiteral("Startwert"));
}

QString end_label_text(LayerField field) {
  return bound_label(field, QStringLiteral("Endzeit (s):"), QStringLiteral("Endwert"));
}

QString area_start_label_text(LayerField field) {
  const QString word = QStringLiteral("Wert bei kleinster Flaeche");
  return bound_label(field, QStringLiteral("%1 (s):").arg(word), word);
}

QString area_end_label_text(LayerField field) {
  const QString word = QStringLiteral("Wert bei groesster Flaeche");
  return bound_label(field, QStringLiteral("%1 (s):").arg(word), word);
}

QString hint_text(LayerField field) {
  // The table's hint already breaks its lines for the exposure column; any other field's text is
  // built below as one line.
  if (field == LayerField::exposure) return to_qstring(kControls[kHintIndex].text);
  // Any other field's column title is longer than the exposure's: the label breaks the lines.
  return QStringLiteral(
             "Hinweis: 'Kurve berechnen' aendert nur die Vorschau (Spalte '%1'). Erst 'In "
             "GOO-Datei schreiben' patcht die Datei tatsaechlich - vorher wird automatisch ein "
             "Backup angelegt.")
      .arg(to_qstring(layer_column_title(5, field)));
}

QString value_with_unit(float value, LayerField field) {
  const QString text = to_qstring(field_value_text(value, field));
  const QString unit = field_words(field).unit;
  return unit.isEmpty() ? text : text + QLatin1Char(' ') + unit;
}

}  // namespace lumaskop
