// The two modal dialogs of the window, answered the way a user would.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>
#include <algorithm>
#include <clocale>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gui_helpers.h"
#include "support/goo_builder.h"
#include "ui/main_window.h"

namespace lumaskop {
namespace {

using gui_testing::active_modal;
using gui_testing::make_active;
using gui_testing::StepDriver;
using gui_testing::type_and_accept;
using gui_testing::wait_until;

// What a message box looked like when the user answered it.
struct SeenBox {
  bool seen = false;
  QWidget* parent = nullptr;
  Qt::WindowModality modality = Qt::NonModal;
  std::string title;
  std::string text;
  QMessageBox::Icon icon = QMessageBox::Information;
  Qt::TextFormat format = Qt::AutoText;
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton default_button = QMessageBox::NoButton;
  std::vector<std::string> button_texts;  // without "&"
  bool any_button_icon = false;
};

// Takes a snapshot of the box's state. It is called inside the step before the answer is given,
// because the answer closes the box. If the box has no default button, default_button keeps its
// NoButton start value.
SeenBox describe(QMessageBox* box) {
  SeenBox seen;
  seen.seen = true;
  seen.parent = box->parentWidget();
  seen.modality = box->windowModality();
  seen.title = box->windowTitle().toStdString();
  seen.text = box->text().toStdString();
  seen.icon = box->icon();
  seen.format = box->textFormat();
  seen.buttons = box->standardButtons();
  // The guard keeps standardButton() from being asked about a null button. Without a default
  // button, the NoButton start value is what gets compared.
  if (box->defaultButton() != nullptr)
    seen.default_button = box->standardButton(box->defaultButton());
  // Buttons in the order they appear.
  const QList<QAbstractButton*> listed = box->buttons();
  // The buttons are copied into a std::vector so std::sort can reorder them. Sorting by x gives
  // left-to-right screen order, so a Yes/No box compares as {"Ja", "Nein"} however buttons() lists
  // them.
  std::vector<QAbstractButton*> buttons(listed.begin(), listed.end());
  std::sort(buttons.begin(), buttons.end(),
            [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
  for (QAbstractButton* b : buttons) {
    seen.button_texts.push_back(b->text().remove(QLatin1Char('&')).toStdString());
    // The flag is set if any one button has an icon. It stays false only when every button lacks
    // one.
    if (!b->icon().isNull()) seen.any_button_icon = true;
  }
  return seen;
}

using BoxAction = std::function<void(QMessageBox*)>;

void press_key(QMessageBox* box, int key) { gui_testing::send_key(box, key); }

// Each case opens one box on the same window and answers it in a different way. The Escape key and
// closing the window map to no for a yes/no box, while Escape on an ok-only box still yields ok.
TEST(ShowMessage, BoxLooksRightAndOnlyYesAnswersYes) {
  struct Case {
    const char* name;
    MessageButtons buttons;
    BoxAction act;
    Answer want;
  };
  const Case cases[] = {
      {"ok clicked", MessageButtons::ok,
       [](QMessageBox* b) { b->button(QMessageBox::Ok)->click(); }, Answer::ok},
      {"ok by Enter", MessageButtons::ok, [](QMessageBox* b) { press_key(b, Qt::Key_Return); },
       Answer::ok},
      {"ok by Escape", MessageButtons::ok, [](QMessageBox* b) { press_key(b, Qt::Key_Escape); },
       Answer::ok},
      {"yes clicked", MessageButtons::yes_no,
       [](QMessageBox* b) { b->button(QMessageBox::Yes)->click(); }, Answer::yes},
      {"Enter takes the default Yes", MessageButtons::yes_no,
       [](QMessageBox* b) { press_key(b, Qt::Key_Return); }, Answer::yes},
      {"no clicked", MessageButtons::yes_no,
       [](QMessageBox* b) { b->button(QMessageBox::No)->click(); }, Answer::no},
      {"Escape counts as no", MessageButtons::yes_no,
       [](QMessageBox* b) { press_key(b, Qt::Key_Escape); }, Answer::no},
      {"closing counts as no", MessageButtons::yes_no, [](QMessageBox* b) { b->close(); },
       Answer::no},
  };

  MainWindow window;
  window.show();
  // The window is reused across cases, and each case builds a fresh StepDriver so no step carries
  // over from the previous one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SeenBox seen;
    // The step returns false while no visible box is active, so it is tried again. It returns true
    // once it has recorded and answered the box.
    StepDriver driver({[&] {
                        QMessageBox* box = active_modal<QMessageBox>();
                        if (box == nullptr || !box->isVisible()) return false;
                        // The box is described before c.act runs, because clicking, Escape or
                        // close() end the box.
                        seen = describe(box);
                        c.act(box);
                        return true;
                      }},
                      &window);
    // The text holds a newline, an "&" and tags. Together with the format check below, this shows
    // the text is passed through and shown unchanged rather than read as markup.
    const Answer answer =
        window.show_message("Schreibgeschuetzt", "Zeile 1\nZeile 2 & <b>fett</b>", c.buttons);
    // This confirms the step really answered the box. Otherwise show_message could have returned
    // by another route and the answer check would mean nothing.
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(answer, c.want);

    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(seen.parent, &window);
    EXPECT_NE(seen.modality, Qt::NonModal);
    EXPECT_EQ(seen.title, "Schreibgeschuetzt");
    EXPECT_EQ(seen.text, "Zeile 1\nZeile 2 & <b>fett</b>");
    // With PlainText, "<b>fett</b>" is shown literally instead of as bold.
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_FALSE(seen.any_button_icon);
    if (c.buttons == MessageButtons::ok) {
      EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
      EXPECT_EQ(seen.default_button, QMessageBox::Ok);
      EXPECT_EQ(seen.button_texts, std::vector<std::string>{"OK"});
    } else {
      EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);
      EXPECT_EQ(seen.default_button, QMessageBox::Yes);
      // Qt's own German texts are loaded.
      EXPECT_EQ(seen.button_texts, (std::vector<std::string>{"Ja", "Nein"}));
    }
  }
}

// What the open dialog offered when it came up.
struct SeenDialog {
  bool seen = false;
  QWidget* parent = nullptr;
  Qt::WindowModality modality = Qt::NonModal;
  std::string title;
  // These start values differ from the expected AcceptOpen and AnyFile, so a describe that never
  // ran cannot pass those checks by accident. The same holds for the NonModal, Information and
  // AutoText start values in SeenBox.
  QFileDialog::AcceptMode accept_mode = QFileDialog::AcceptSave;
  QFileDialog::FileMode file_mode = QFileDialog::Directory;
  std::vector<std::string> visible_filters;
  std::string selected_filter_text;
};

SeenDialog describe(QFileDialog* dialog) {
  SeenDialog seen;
  seen.seen = true;
  seen.parent = dialog->parentWidget();
  seen.modality = dialog->windowModality();
  seen.title = dialog->windowTitle().toStdString();
  seen.accept_mode = dialog->acceptMode();
  seen.file_mode = dialog->fileMode();
  // The filter list is read from the child combo named "fileTypeCombo". If no such child exists,
  // both filter fields stay empty and the filter expectations fail.
  if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
    for (int i = 0; i < types->count(); ++i)
      seen.visible_filters.push_back(types->itemText(i).toStdString());
    seen.selected_filter_text = types->currentText().toStdString();
  }
  return seen;
}

// The file names the dialog lists in its current folder (folders left out).
std::vector<std::string> listed_files(QFileDialog* dialog) {
  std::vector<std::string> names;
  // A missing "listView" returns an empty list. In phase 1 of the test below, that keeps the step
  // retrying.
  auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
  if (view == nullptr) return names;
  const QModelIndex root = view->rootIndex();
  QAbstractItemModel* model = view->model();
  for (int row = 0; row < model->rowCount(root); ++row) {
    const QModelIndex index = model->index(row, 0, root);
    // Rows that have children are folders, and they are skipped so only file names are counted.
    if (model->hasChildren(index)) continue;
    names.push_back(index.data().toString().toStdString());
  }
  // Sorting makes the result independent of model order. In byte order "README" comes before
  // "model.goo", because uppercase letters sort before lowercase.
  std::sort(names.begin(), names.end());
  return names;
}

// The pattern alternates description and pattern, separated by "|". Here there are two pairs: the
// GOO files and all files.
constexpr const char* kGooPattern = "GOO-Dateien (*.goo)|*.goo|Alle Dateien (*.*)|*.*";

class ChooseFile : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.show();
    // There is one file matching *.goo, one with another extension and one with no extension, so
    // each filter's listing can be told apart. Each file holds 3 bytes.
    for (const char* name : {"model.goo", "notes.txt", "README"})
      testing::write_file(dir_.file(name), testing::Bytes{1, 2, 3});
    folder_ = QString::fromStdString(dir_.path());
  }

  MainWindow window_;
  testing::TempDir dir_;
  QString folder_;
};

TEST_F(ChooseFile, OffersTheFiltersAndReturnsTheChosenPath) {
  const QString cwd = QDir::currentPath();
  SeenDialog seen;
  std::vector<std::string> goo_only;
  std::vector<std::string> all_files;
  // phase records progress across repeated calls of the single step. In phase 0 it records the
  // dialog and switches folder. In phase 1 it waits for the GOO-only listing and then switches
  // filter. In phase 2 it waits for all three files and accepts.
  int phase = 0;
  StepDriver driver({[&] {
                      QFileDialog* dialog = active_modal<QFileDialog>();
                      if (dialog == nullptr || !make_active(dialog)) return false;
                      // Check the filters in a folder we control before answering.
                      if (phase == 0) {
                        seen = describe(dialog);
                        // The listing of the new folder fills in later, so the step returns false
                        // and looks again on the next call.
                        dialog->setDirectory(folder_);
                        phase = 1;
                        return false;
                      }
                      if (phase == 1) {
                        goo_only = listed_files(dialog);
                        // An empty list means the folder has not been read yet, so the step
                        // retries.
                        if (goo_only.empty()) return false;
                        // value(1) is the second filter, "Alle Dateien". QList::value returns an
                        // empty QString when there are fewer entries, instead of failing.
                        dialog->selectNameFilter(dialog->nameFilters().value(1));
                        phase = 2;
                        return false;
                      }
                      all_files = listed_files(dialog);
                      // The step waits until README, model.goo and notes.txt are all listed.
                      if (all_files.size() < 3) return false;
                      type_and_accept(dialog, QStringLiteral("model.goo"));
                      return true;
                    }},
                    &window_);
  const std::string chosen = window_.choose_file("GOO-Datei waehlen", kGooPattern);
  EXPECT_TRUE(driver.finished());

  EXPECT_EQ(chosen, dir_.file("model.goo"));
  ASSERT_TRUE(seen.seen);
  EXPECT_EQ(seen.parent, &window_);
  EXPECT_NE(seen.modality, Qt::NonModal);
  EXPECT_EQ(seen.title, "GOO-Datei waehlen");
  EXPECT_EQ(seen.accept_mode, QFileDialog::AcceptOpen);
  // AnyFile lets a name that does not exist be accepted. The next test relies on this.
  EXPECT_EQ(seen.file_mode, QFileDialog::AnyFile);
  EXPECT_EQ(seen.visible_filters,
            (std::vector<std::string>{"GOO-Dateien (*.goo)", "Alle Dateien (*.*)"}));
  EXPECT_EQ(seen.selected_filter_text, "GOO-Dateien (*.goo)");
  EXPECT_EQ(goo_only, std::vector<std::string>{"model.goo"});
  // "Alle Dateien" also lists names without an extension.
  EXPECT_EQ(all_files, (std::vector<std::string>{"README", "model.goo", "notes.txt"}));
  // The dialog leaves the working folder and the number format alone.
  EXPECT_EQ(QDir::currentPath(), cwd);
  // Both the C runtime's locale and the default QLocale must still use "." as the decimal point.
  EXPECT_STREQ(std::localeconv()->decimal_point, ".");
  EXPECT_EQ(QLocale().decimalPoint(), QStringLiteral("."));
}

TEST_F(ChooseFile, TypedNameThatDoesNotExistIsReturnedAsTyped) {
  // The name contains a space and non-ASCII bytes and is never created. It must come back byte for
  // byte.
  const std::string typed = dir_.file("neu \xc3\xa4.goo");
  StepDriver driver({gui_testing::answer_file_dialog(QString::fromStdString(typed))}, &window_);
  EXPECT_EQ(window_.choose_file("GOO-Datei waehlen", kGooPattern), typed);
  EXPECT_TRUE(driver.finished());
}

TEST_F(ChooseFile, CancelGivesEmptyText) {
  StepDriver driver({[&] {
                      QFileDialog* dialog = active_modal<QFileDialog>();
                      if (dialog == nullptr || !make_active(dialog)) return false;
                      gui_testing::send_key(dialog, Qt::Key_Escape);
                      return true;
                    }},
                    &window_);
  // Escape on the active dialog cancels it, and choose_file then returns an empty string.
  EXPECT_EQ(window_.choose_file("GOO-Datei waehlen", kGooPattern), "");
  EXPECT_TRUE(driver.finished());
}

TEST_F(ChooseFile, NameInMissingFolderKeepsTheDialogOpen) {
  const QString missing = folder_ + QStringLiteral("/kein-ordner/model.goo");
  QFileDialog* first_dialog = nullptr;
  SeenBox note;
  bool dialog_stayed_open = false;
  // The three steps run in order. First a name in a missing folder is typed. Then the resulting
  // note is confirmed. Finally the step checks that the same dialog is still up, and cancels it.
  StepDriver driver({[&] {
                       QFileDialog* dialog = active_modal<QFileDialog>();
                       if (dialog == nullptr || !make_active(dialog)) return false;
                       first_dialog = dialog;
                       type_and_accept(dialog, missing);
                       return true;
                     },
                     [&] {
                       QMessageBox* box = active_modal<QMessageBox>();
                       if (box == nullptr || !box->isVisible()) return false;
                       note = describe(box);
                       box->button(QMessageBox::Ok)->click();
                       return true;
                     },
                     [&] {
                       QFileDialog* dialog = active_modal<QFileDialog>();
                       if (dialog == nullptr) return false;
                       // Both pointer identity and visibility are required, so a dialog that was
                       // closed and reopened does not count as having stayed open.
                       dialog_stayed_open = dialog == first_dialog && dialog->isVisible();
                       dialog->reject();
                       return true;
                     }},
                    &window_);
  EXPECT_EQ(window_.choose_file("GOO-Datei waehlen", kGooPattern), "");
  EXPECT_TRUE(driver.finished());
  EXPECT_TRUE(dialog_stayed_open);
  ASSERT_TRUE(note.seen);
  // The note belongs to the file dialog, not to the main window.
  EXPECT_EQ(note.parent, first_dialog);
  // The note must name the missing folder. Streaming note.text prints the actual text when the
  // check fails.
  EXPECT_NE(note.text.find(dir_.file("kein-ordner")), std::string::npos) << note.text;
  EXPECT_EQ(note.icon, QMessageBox::NoIcon);
}

// What an open dialog showed when it came up.
struct DialogStart {
  QString folder;
  QFileDialog::ViewMode view = QFileDialog::List;
  QSize size;
};

// Runs choose_file; the dialog is recorded, then answered with `answer` ("" cancels).
std::string choose_recording(MainWindow& w, DialogStart& start, const QString& answer) {
  // A single step records where and how the dialog started, then cancels it when answer is empty,
  // or types answer and accepts otherwise.
  StepDriver driver(
      {[&] {
        QFileDialog* dialog = active_modal<QFileDialog>();
        if (dialog == nullptr || !make_active(dialog)) return false;
        // The snapshot is taken before answering, since both reject and type_and_accept end the
        // dialog.
        start = {dialog->directory().absolutePath(), dialog->viewMode(), dialog->size()};
        if (answer.isEmpty()) dialog->reject();
        else type_and_accept(dialog, answer);
        return true;
      }},
      &w);
  std::string chosen = w.choose_file("GOO-Datei waehlen", kGooPattern);
  EXPECT_TRUE(driver.finished());
  return chosen;
}

TEST_F(ChooseFile, StartsInTheLastChosenFolderShowsDetailsAndKeepsNoSettings) {
  testing::TempDir other;
  const QString home = QDir::homePath();
  struct Case {
    const char* name;
    std::function<QString()> answer;  // "" cancels
    QString want_start;               // folder the dialog starts in
  };
  // The cases run in order and share the window's state. The first case opens in home and picks
  // folder_/model.goo. The second case opens in folder_ and cancels. The third case shows that the
  // cancel did not move the start folder.
  const Case cases[] = {
      {"first time: home", [&] { return folder_ + QStringLiteral("/model.goo"); }, home},
      {"then the folder chosen", [] { return QString(); }, folder_},
      {"a cancel changes nothing", [] { return QString(); }, folder_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogStart start;
    // Only the recorded start matters here, so the chosen path is ignored.
    choose_recording(window_, start, c.answer());
    EXPECT_EQ(start.folder, QDir(c.want_start).absolutePath());
    EXPECT_EQ(start.view, QFileDialog::Detail);
    // Big enough for names, sizes and dates side by side (within the screen).
    const QSize screen = window_.screen()->availableGeometry().size();
    // The bound is capped at 90 % of the screen. For example, on a screen 800 wide, 800 * 9 / 10 =
    // 720 is the bound if scaled(900) is larger.
    EXPECT_GE(start.size.width(), std::min(window_.scaled(900), screen.width() * 9 / 10));
    EXPECT_GE(start.size.height(), std::min(window_.scaled(560), screen.height() * 9 / 10));
  }
  // A file opened from the command line counts as chosen.
  window_.remember_chosen_file(other.file("job.goo"));
  DialogStart start;
  choose_recording(window_, start, QString());
  // The remembered file's folder becomes the start folder, just as one chosen in the dialog would.
  EXPECT_EQ(start.folder, QDir(QString::fromStdString(other.path())).absolutePath());

  // Qt's dialog would have stored its state in the user's QtProject.conf.
  const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  // A non-empty XDG_CONFIG_HOME is required. Otherwise the next check would look for
  // "/QtProject.conf" instead of a file in the test's config folder.
  ASSERT_FALSE(config.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(config + QStringLiteral("/QtProject.conf")));
  EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/.config/QtProject.conf")));
}

TEST_F(ChooseFile, DetailColumnsShowWholeSizesTypesAndDates) {
  // A print job of a few hundred megabytes (sparse: it takes no room) beside a folder.
  std::filesystem::resize_file(std::filesystem::path(dir_.file("model.goo")), 228195488);
  // The folder adds a fourth row, so the type column must also fit a folder's entry.
  std::filesystem::create_directory(std::filesystem::path(dir_.file("Unterordner")));
  // Remembering a file in dir_ makes the dialog open in dir_.
  window_.remember_chosen_file(dir_.file("model.goo"));
  std::vector<std::pair<int, int>> widths;  // per column: its width, the width its texts need
  int looks = 0;
  StepDriver driver(
      {[&] {
        QFileDialog* dialog = active_modal<QFileDialog>();
        if (dialog == nullptr || !make_active(dialog)) return false;
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        // The step waits until all four rows are present: the three files plus the folder.
        if (view == nullptr || view->model()->rowCount(view->rootIndex()) < 4) return false;
        const QModelIndex root = view->rootIndex();
        widths.clear();
        bool fit = true;
        // Column 0 holds the names and is skipped. The remaining columns are size, type and date.
        for (int c = 1; c < view->header()->count(); ++c) {
          int needed = 0;
          for (int r = 0; r < view->model()->rowCount(root); ++r)
            needed =
                std::max(needed, view->sizeHintForIndex(view->model()->index(r, c, root)).width());
          widths.emplace_back(view->header()->sectionSize(c), needed);
          fit = fit && widths.back().first >= needed;
        }
        // The sizes and dates arrive from Qt's file thread after the names, and
        // the columns follow them a moment later; a second is plenty.
        if (!fit && ++looks < 70) return false;
        dialog->reject();
        return true;
      }},
      &window_);
  // With the all-files filter, all four rows are listed.
  window_.choose_file("GOO-Datei waehlen", "Alle Dateien (*.*)|*.*");
  EXPECT_TRUE(driver.finished());
  // Exactly three columns must follow the name column.
  ASSERT_EQ(widths.size(), 3u) << "size, type and date";
  for (const auto& [width, needed] : widths) EXPECT_GE(width, needed);
}

// Each case turns one pattern into the filter strings the dialog shows. A description that already
// carries "(...)" keeps it and gets the patterns appended again. Semicolons become spaces. A
// trailing description without a pattern is dropped, and an empty pattern gives no filters at all.
TEST(NameFilters, DescriptionsStayVisibleAndPatternsFilter) {
  struct Case {
    const char* name;
    const char* pattern;
    std::vector<std::string> want;
  };
#ifdef Q_OS_WIN
  // The catch-all pattern "*.*" is expected unchanged on Windows and as "*" elsewhere.
  const char* all = "*.*";
#else
  const char* all = "*";
#endif
  const Case cases[] = {
      {"goo and all",
       kGooPattern,
       {"GOO-Dateien (*.goo) (*.goo)", std::string("Alle Dateien (*.*) (") + all + ")"}},
      {"description without patterns", "Kurven|*.txt;*.csv", {"Kurven (*.txt *.csv)"}},
      {"description without its pattern is dropped",
       "Text (*.txt)|*.txt|Rest",
       {"Text (*.txt) (*.txt)"}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> got;
    for (const QString& f : name_filters_from_pattern(c.pattern)) got.push_back(f.toStdString());
    EXPECT_EQ(got, c.want);
  }
}

}  // namespace
}  // namespace lumaskop
