// What only Windows does: share modes, the read-only attribute, the never-replacing copy,
// USERPROFILE and the current drive, backslash paths and names beyond ASCII.

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "app/commands.h"
#include "output/naming.h"
#include "platform/file.h"
#include "support/env_guard.h"
#include "support/goo_builder.h"
#include "support/run_process.h"
#include "support/scripted_window.h"
#include "support/system.h"

namespace lumaskop {
namespace {

using testing::Bytes;
using testing::GooFixture;
using testing::ScriptedWindow;
using testing::TempDir;

// Routes the UTF-8 path through testing::fs_path so the W-suffixed Win32 calls below receive a
// UTF-16 name, which matters for names such as "Würfel" or "Bénédicte".
std::wstring wide(const std::string& utf8) { return testing::fs_path(utf8).wstring(); }

// On failure this returns INVALID_FILE_ATTRIBUTES, so callers mask out only the bits they test.
DWORD attributes(const std::string& path) { return ::GetFileAttributesW(wide(path).c_str()); }

// A job of three layers the commands can load.
Bytes three_layers() {
  // Builds fresh bytes on each call, so every test writes its own independent job file.
  GooFixture f;
  f.layers = testing::uniform_layers(3, 2.5f);
  return f.bytes();
}

// Two holders are tried in turn: one that shares nothing, and one that shares read, write and
// delete. Both must make open_exclusive_read and open_exclusive_update fail with 32,
// ERROR_SHARING_VIOLATION. The permissive holder still blocks them, so these opens themselves
// grant no sharing to a handle that is already open.
TEST(WindowsOpen, FileHeldElsewhereFailsWithSharingViolation) {
  TempDir dir;
  const std::string path = dir.file("held.goo");
  testing::write_file(path, three_layers());
  struct Case {
    const char* name;
    DWORD access;
    DWORD share;
  };
  const Case holders[] = {
      {"another exclusive opener", GENERIC_READ, 0},
      {"a reader that shares everything", GENERIC_READ,
       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
  };
  for (const Case& c : holders) {
    SCOPED_TRACE(c.name);
    // Each holder opens the file before the two exclusive opens are attempted, so the refusal is
    // caused by that holder alone.
    HANDLE other = ::CreateFileW(wide(path).c_str(), c.access, c.share, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    auto read = platform::open_exclusive_read(path);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().code, 32);
    auto update = platform::open_exclusive_update(path);
    ASSERT_FALSE(update.ok());
    EXPECT_EQ(update.error().code, 32);
    ::CloseHandle(other);
  }
  // Once the other program lets go, the open works, and while it is held nobody else gets in.
  auto mine = platform::open_exclusive_read(path);
  ASSERT_TRUE(mine.ok());
  // This checks the opposite direction: while mine is open, even a reader asking only for read
  // sharing is refused with the same sharing violation.
  HANDLE other = ::CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(other, INVALID_HANDLE_VALUE);
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

  // The window's open reports the code in its message.
  (void)mine.value().close();
  // mine must be closed first; otherwise this exclusive holder would itself be refused.
  HANDLE holder = ::CreateFileW(wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  AppState state;
  ScriptedWindow window;
  EXPECT_FALSE(open_slice_path(state, window, path).done);
  ASSERT_EQ(window.messages.size(), 1u);
  // A substring search is enough here: the message must contain the path, a line break, then the
  // German line that carries error code 32.
  EXPECT_NE(window.messages[0].text.find(path + "\n(Windows-Fehlercode: 32)\n"), std::string::npos);
  ::CloseHandle(holder);
}

// open_exclusive_read hands back the Win32 error for each kind of non-file. The NUL device gives
// ERROR_BAD_FILE_TYPE and a folder gives ERROR_ACCESS_DENIED. A missing file in an existing folder
// gives ERROR_FILE_NOT_FOUND, while a missing parent folder gives ERROR_PATH_NOT_FOUND.
TEST(WindowsOpen, DevicesAndFoldersAreNoFiles) {
  TempDir dir;
  struct Case {
    std::string path;
    int code;
  };
  const Case cases[] = {
      {"NUL", ERROR_BAD_FILE_TYPE},
      {dir.path(), ERROR_ACCESS_DENIED},
      {dir.file("none.goo"), ERROR_FILE_NOT_FOUND},
      {dir.file("none\\job.goo"), ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto opened = platform::open_exclusive_read(c.path);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().code, c.code);
  }
}

TEST(WindowsReadOnly, ClearsOnlyTheReadOnlyAttribute) {
  TempDir dir;
  const std::string path = dir.file("f.goo");
  testing::write_file(path, Bytes{1});
  // HIDDEN and ARCHIVE sit beside READONLY to prove that clear_read_only removes one bit and keeps
  // the rest.
  const DWORD others = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
  ASSERT_TRUE(::SetFileAttributesW(wide(path).c_str(), others | FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(platform::is_read_only(path), std::optional<bool>(true));

  EXPECT_EQ(platform::clear_read_only(path), platform::kNoError);
  // The mask ignores any other attributes the system may add, comparing only the three bits that
  // were set.
  EXPECT_EQ(attributes(path) & (others | FILE_ATTRIBUTE_READONLY), others);
  EXPECT_EQ(platform::is_read_only(path), std::optional<bool>(false));
  EXPECT_TRUE(platform::open_exclusive_update(path).ok());

  // The last attribute cleared leaves a plain file.
  ASSERT_TRUE(::SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(platform::clear_read_only(path), platform::kNoError);
  EXPECT_EQ(platform::is_read_only(path), std::optional<bool>(false));
  // A missing file yields nullopt rather than false, so a caller can tell "unknown" apart from
  // "writable".
  EXPECT_EQ(platform::is_read_only(dir.file("none")), std::nullopt);
}

// Every patch run opens path_ afresh and backs it up into the Downloads folder under the profile
// named by USERPROFILE. Both the profile folder and the job file have non-ASCII names.
class WindowsPatch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::make_dir(dir_.file("Bénédicte")));
    env_.set("USERPROFILE", dir_.file("Bénédicte"));
    path_ = dir_.file("Würfel.goo");
    testing::write_file(path_, three_layers());
  }

  // Loads path_, computes the default linear curve and patches with the given answer.
  CommandOutcome patch(Answer answer) {
    AppState state;
    ScriptedWindow window;
    window.yes_no_answers.push_back(answer);
    // These are the texts ComputeCurve reads from window.inputs; each patch call gets a new copy.
    window.inputs.texts = {"10", "2", "1", "3", "1.0"};
    if (!open_slice_path(state, window, path_).done) return {};
    ComputeCurve(state, window, window.inputs);
    CommandOutcome out = WritePatch(state, window, {});
    // The messages are copied out because window is local and goes away when patch returns.
    messages_ = window.messages;
    return out;
  }
  // Returns the expected backup path for number n. For example, backup(2) is
  // dir_\Bénédicte\Downloads\Würfel_backup_2.goo.
  std::string backup(int n) const {
    return dir_.file("Bénédicte\\Downloads\\Würfel_backup_" + std::to_string(n) + ".goo");
  }

  TempDir dir_;
  testing::EnvGuard env_;
  std::string path_;
  std::vector<testing::ShownMessage> messages_;
};

TEST_F(WindowsPatch, ReadOnlyAttributeNoThenYes) {
  const Bytes original = testing::read_file(path_);
  const DWORD kMarks = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
  ASSERT_TRUE(::SetFileAttributesW(wide(path_).c_str(), kMarks));

  CommandOutcome no = patch(Answer::no);
  EXPECT_FALSE(no.done);
  // written_path names backup 1 even though the answer was no, so the backup copy is made before
  // the read-only question.
  EXPECT_EQ(no.written_path, backup(1));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].title, "Schreibgeschuetzt");
  EXPECT_EQ(testing::read_file(path_), original);
  EXPECT_EQ(attributes(path_) & kMarks, kMarks);
  // The copy carries the attributes over, as CopyFileW does: the backup is read-only too.
  EXPECT_EQ(testing::read_file(backup(1)), original);
  EXPECT_EQ(platform::is_read_only(backup(1)), std::optional<bool>(true));

  CommandOutcome yes = patch(Answer::yes);
  EXPECT_TRUE(yes.done);
  // Backup 1 survives from the first run, so the next free number is 2.
  EXPECT_EQ(yes.written_path, backup(2));
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[1].title, "Fertig");
  EXPECT_NE(testing::read_file(path_), original);
  EXPECT_EQ(testing::read_file(backup(2)), original);
  // Only the read-only attribute went, and it is not set again.
  EXPECT_EQ(attributes(path_) & kMarks, DWORD{FILE_ATTRIBUTE_HIDDEN});
}

// Numbers 1 to 3 are each taken in a different way: by a file, by a folder, and by a file held
// with no sharing. The patch must move on to number 4 and leave 1 and 3 byte for byte as they
// were.
TEST_F(WindowsPatch, ExistingBackupNamesAreSkippedNeverReplaced) {
  ASSERT_TRUE(testing::make_dir(dir_.file("Bénédicte\\Downloads")));
  testing::write_file(backup(1), Bytes{7});
  // Taken by a folder, and by a file nobody may open.
  ASSERT_TRUE(testing::make_dir(backup(2)));
  testing::write_file(backup(3), Bytes{8});
  HANDLE held = ::CreateFileW(wide(backup(3)).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  CommandOutcome out = patch(Answer::yes);
  ::CloseHandle(held);
  EXPECT_TRUE(out.done);
  EXPECT_EQ(out.written_path, backup(4));
  EXPECT_EQ(testing::read_file(backup(1)), Bytes{7});
  EXPECT_EQ(testing::read_file(backup(3)), Bytes{8});

  // The copy itself refuses a taken name with ERROR_FILE_EXISTS, the "exists" code.
  EXPECT_EQ(platform::exists_error_code(), ERROR_FILE_EXISTS);
  // copy_file_new refuses an existing target with ERROR_FILE_EXISTS and leaves the target's
  // content untouched.
  EXPECT_EQ(platform::copy_file_new(path_, backup(1)), ERROR_FILE_EXISTS);
  EXPECT_EQ(testing::read_file(backup(1)), Bytes{7});
}

// OutputFolder appends "\Downloads\" to USERPROFILE exactly as given, even after a trailing slash,
// which yields "/\Downloads\". It also creates that folder, as the path_kind check shows.
TEST(WindowsOutputFolder, ProfileOrTheCurrentDrive) {
  TempDir dir;
  testing::EnvGuard env;
  env.set("USERPROFILE", dir.path());
  EXPECT_EQ(OutputFolder(), dir.path() + "\\Downloads\\");
  EXPECT_EQ(platform::path_kind(dir.file("Downloads")), platform::PathKind::directory);
  env.set("USERPROFILE", dir.path() + "/");
  EXPECT_EQ(OutputFolder(), dir.path() + "/\\Downloads\\");
  // HOME plays no part on Windows.
  env.set("HOME", dir.path());

  // Unset: "\Downloads\" at the root of the current drive. The test needs a drive whose
  // root it may write to; scripts/windows.sh maps one for Wine.
  env.set("USERPROFILE", std::nullopt);
  std::optional<std::string> drive = platform::get_environment("LUMASKOP_TEST_DRIVE");
  // The current-drive case runs only when a scratch drive is named; otherwise the test ends here
  // as skipped.
  if (!drive) GTEST_SKIP() << "LUMASKOP_TEST_DRIVE names no scratch drive";
  wchar_t before[MAX_PATH];
  ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, before), 0u);
  // With the current directory at the drive root, a path that starts with a backslash resolves on
  // that drive.
  ASSERT_TRUE(::SetCurrentDirectoryW(wide(*drive + "\\").c_str()));
  ::RemoveDirectoryW(L"\\Downloads");
  const std::string folder = OutputFolder();
  const platform::PathKind made = platform::path_kind(*drive + "\\Downloads");
  ::RemoveDirectoryW(L"\\Downloads");
  ::SetCurrentDirectoryW(before);
  EXPECT_EQ(folder, "\\Downloads\\");
  EXPECT_EQ(made, platform::PathKind::directory);
}

// path_kind accepts mixed separators, and trailing or doubled separators after a folder. A
// trailing backslash after a file name still reports a file.
TEST(WindowsPaths, BackslashesSlashesAndLongNames) {
  TempDir dir;
  ASSERT_TRUE(testing::make_dir(dir.file("sub")));
  testing::write_file(dir.file("sub\\job.goo"), three_layers());
  struct Case {
    std::string path;
    platform::PathKind kind;
  };
  const Case cases[] = {
      {dir.path() + "\\sub\\job.goo", platform::PathKind::file},
      {dir.path() + "/sub/job.goo", platform::PathKind::file},
      {dir.path() + "\\sub/job.goo", platform::PathKind::file},
      {dir.path() + "\\sub\\", platform::PathKind::directory},
      {dir.path() + "\\sub\\\\/", platform::PathKind::directory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(platform::path_kind(c.path), c.kind);
    if (c.kind != platform::PathKind::file) continue;
    AppState state;
    ScriptedWindow window;
    EXPECT_TRUE(open_slice_path(state, window, c.path).done);
    EXPECT_EQ(state.layer_count, 3);
    // file_stem drops the folder and the extension whichever separator the path uses.
    EXPECT_EQ(file_stem(c.path), "job");
  }
  EXPECT_EQ(platform::path_kind(dir.path() + "\\sub\\job.goo\\"), platform::PathKind::file);

  // Beyond MAX_PATH (260 characters) the platform layer switches to the long form itself.
  std::string deep = dir.path();
  // Each step adds 41 characters, a backslash plus 40 d's, until the path reaches 300, which
  // passes the 260-character limit. The current length is printed on failure.
  while (deep.size() < 300) {
    deep += "\\" + std::string(40, 'd');
    ASSERT_EQ(platform::create_directory(deep), platform::kNoError) << deep.size();
  }
  const std::string job = deep + "\\job.goo";
  {
    // The enclosing block ends created's lifetime before the file is inspected and copied.
    auto created = platform::create_exclusive_new(job);
    ASSERT_TRUE(created.ok()) << created.error().code;
    const Bytes bytes = three_layers();
    ASSERT_EQ(created.value().write_at(0, std::as_bytes(std::span(bytes))), platform::kNoError);
  }
  EXPECT_EQ(platform::path_kind(job), platform::PathKind::file);
  EXPECT_EQ(platform::copy_file_new(job, deep + "\\copy.goo"), platform::kNoError);
  AppState state;
  ScriptedWindow window;
  EXPECT_TRUE(open_slice_path(state, window, deep + "\\copy.goo").done);
  EXPECT_EQ(state.layer_count, 3);

  // std::filesystem (TempDir's clean-up) stops at MAX_PATH; the deep part goes here.
  ::DeleteFileW((L"\\\\?\\" + wide(job)).c_str());
  ::DeleteFileW((L"\\\\?\\" + wide(deep + "\\copy.goo")).c_str());
  // Removes the deepest folder first, cutting at the last backslash each time, until only dir's
  // own path is left.
  for (; deep.size() > dir.path().size(); deep.resize(deep.rfind('\\'))) {
    ::RemoveDirectoryW((L"\\\\?\\" + wide(deep)).c_str());
  }
}

TEST(WindowsCli, NonAsciiNamesOnTheCommandLine) {
  TempDir dir;
  const std::string job = dir.file("Würfel.goo");
  testing::write_file(job, three_layers());
  const std::string out = dir.file("Ausgabe ä");
  // The job name and the output folder, which contains a space and an umlaut, reach the CLI as
  // arguments. The folder does not exist beforehand, and the report is numbered 1.
  testing::ProcessResult r =
      testing::run_process({LUMASKOP_CLI_PATH, "report", job, "--output-dir", out});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Stdout carries only the written path, while stderr carries the German success message followed
  // by that same path.
  EXPECT_EQ(r.out, out + "\\Würfel_report_1.csv\n");
  EXPECT_EQ(r.err, "Fertig: Report gespeichert unter:\n" + out + "\\Würfel_report_1.csv\n");
  EXPECT_EQ(platform::path_kind(out + "\\Würfel_report_1.csv"), platform::PathKind::file);

  testing::ProcessResult info = testing::run_process({LUMASKOP_CLI_PATH, "info", job});
  EXPECT_EQ(info.exit_code, 0) << info.err;
  // Lines end in "\n" alone, as on every other system.
  EXPECT_EQ(info.out.rfind("Lumaskop v6\nDatei: Würfel.goo\n", 0), 0u) << info.out;
  // No carriage return may appear, so the CLI's output is not translated to CRLF line endings.
  EXPECT_EQ(info.out.find('\r'), std::string::npos);

  testing::ProcessResult missing =
      testing::run_process({LUMASKOP_CLI_PATH, "info", dir.file("Größe.goo")});
  // A missing input ends with exit code 1 and reports Windows error 2, ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(missing.exit_code, 1);
  // rfind with start position 0 returns 0 only if the string begins with the expected text, so
  // this works as a starts-with test.
  EXPECT_EQ(missing.err.rfind("Fehler: Datei konnte nicht zum Lesen geoeffnet werden:\n" +
                                  dir.file("Größe.goo") + "\n(Windows-Fehlercode: 2)\n",
                              0),
            0u)
      << missing.err;
}

}  // namespace
}  // namespace lumaskop
