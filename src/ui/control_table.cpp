#include "ui/control_table.h"

#include <algorithm>

#include "app/window_port.h"
#include "model/view_data.h"

namespace lumaskop {
namespace {

constexpr Follow kStay = Follow::stay;
constexpr Follow kMove = Follow::move;
constexpr Follow kGrow = Follow::grow;

constexpr const char* field_default(InputField field) {
  return kFieldDefaults[static_cast<std::size_t>(field)];
}

}  // namespace

// The top buttons stay at the top left, the list takes all extra room, the right-hand column
// moves with the right edge, and the summary takes the extra height with everything below it
// moving down.
constexpr std::array<ControlLayout, kControlCount> kControlTable = {{
    {kOpenButtonId, "OpenButton", ControlKind::button, 10, 10, 160, 26, "GOO-Datei oeffnen...",
     kStay, kStay},
    {kReportButtonId, "ReportButton", ControlKind::button, 180, 10, 200, 26,
     "Report als CSV exportieren", kStay, kStay},
    {kChartButtonId, "ChartButton", ControlKind::button, 390, 10, 120, 26, "Diagramm...", kStay,
     kStay},
    // Recipes sit above the right-hand column, which they fill from and write.
    {kLoadRecipeButtonId, "LoadRecipeButton", ControlKind::button, 670, 10, 145, 26,
     "Rezept laden...", kMove, kStay},
    {kSaveRecipeButtonId, "SaveRecipeButton", ControlKind::button, 825, 10, 145, 26,
     "Rezept speichern...", kMove, kStay},
    {kLayerListId, "LayerList", ControlKind::layer_list, 10, 46, 560, 520, "", kGrow, kGrow},
    {kSummaryPanelId, "SummaryPanel", ControlKind::summary, 580, 46, 390, 230, "", kMove, kGrow},
    // The value the list, the chart and the curve work on, then the curve's kind, each on a
    // row of its own; the labels' column is wide enough for the longest field's words.
    {kValueFieldLabelId, "label25", ControlKind::label, 580, 290, 128, 20, "Wert:", kMove, kMove},
    {kValueFieldBoxId, "ValueFieldBox", ControlKind::value_box, 712, 286, 248, 22, "", kMove,
     kMove},
    {kCurveTypeLabelId, "label18", ControlKind::label, 580, 317, 128, 20, "Kurventyp:", kMove,
     kMove},
    {kCurveTypeBoxId, "CurveTypeBox", ControlKind::combo_box, 712, 314, 248, 24, "", kMove, kMove},
    {kStartTimeLabelId, "label13", ControlKind::label, 580, 346, 128, 20, "Startzeit (s):", kMove,
     kMove},
    {kStartTimeFieldId, "StartTimeField", ControlKind::field, 712, 344, 80, 22,
     field_default(InputField::start_time), kMove, kMove},
    {kEndTimeLabelId, "label14", ControlKind::label, 580, 372, 128, 20, "Endzeit (s):", kMove,
     kMove},
    {kEndTimeFieldId, "EndTimeField", ControlKind::field, 712, 370, 80, 22,
     field_default(InputField::end_time), kMove, kMove},
    {kFromLayerLabelId, "label15", ControlKind::label, 580, 398, 128, 20, "Von Schicht:", kMove,
     kMove},
    {kFromLayerFieldId, "FromLayerField", ControlKind::field, 712, 396, 80, 22,
     field_default(InputField::from_layer), kMove, kMove},
    {kToLayerLabelId, "label16", ControlKind::label, 580, 424, 128, 20, "Bis Schicht:", kMove,
     kMove},
    {kToLayerFieldId, "ToLayerField", ControlKind::field, 712, 422, 80, 22,
     field_default(InputField::to_layer), kMove, kMove},
    {kGammaLabelId, "label17", ControlKind::label, 580, 450, 128, 20, "Gamma:", kMove, kMove},
    {kGammaFieldId, "GammaField", ControlKind::field, 712, 448, 80, 22,
     field_default(InputField::gamma), kMove, kMove},
    // The steps curve's band count shares the gamma row: each belongs to one curve kind.
    {kStepsLabelId, "label22", ControlKind::label, 805, 450, 60, 20, "Stufen:", kMove, kMove},
    {kStepsFieldId, "StepsField", ControlKind::field, 875, 448, 80, 22, kStepsDefault, kMove,
     kMove},
    {kComputeButtonId, "ComputeButton", ControlKind::button, 580, 514, 380, 28,
     "Kurve berechnen (Vorschau in Liste)", kMove, kMove},
    {kPatchButtonId, "PatchButton", ControlKind::button, 580, 550, 380, 32,
     "In GOO-Datei schreiben (mit Backup)", kMove, kMove},
    // Which fields have a computed curve that the write takes, right above the buttons.
    {kPendingTextId, "PendingText", ControlKind::label, 580, 474, 390, 36, "", kMove, kMove},
    {kHintTextId, "HintText", ControlKind::label, 580, 592, 390, 48,
     "Hinweis: 'Kurve berechnen' aendert nur die Vorschau (Spalte\n'Belichtung neu'). Erst 'In "
     "GOO-Datei schreiben' patcht die\nDatei tatsaechlich - vorher wird automatisch ein Backup "
     "angelegt.",
     kMove, kMove},
}};

static_assert(kControlTable[kHintIndex].id == kHintTextId);
// The fields are numbered in InputField's order.
static_assert(kGammaFieldId - kStartTimeFieldId + 1 == static_cast<int>(kInputFieldCount));

const std::array<ControlLayout, kControlCount> kControls = kControlTable;

const std::array<const char*, 5> kCurveTypeItems = {
    "Linear (Start -> Ende)",
    "Gamma / Exponentiell",
    "Aus TXT-Datei laden (Schicht-Nr., Zeit je Zeile)",
    "Stufen (gleich breite Baender)",
    "Nach Flaeche",
};

QRect followed_rect(const QRect& place, Follow x, Follow y, QSize extra) {
  const int dx = std::max(0, extra.width());
  const int dy = std::max(0, extra.height());
  QRect r = place;
  if (x == Follow::move) r.translate(dx, 0);
  if (x == Follow::grow) r.setWidth(r.width() + dx);
  if (y == Follow::move) r.translate(0, dy);
  if (y == Follow::grow) r.setHeight(r.height() + dy);
  return r;
}

}  // namespace lumaskop
