// Output folder, file stems, numbered names and the exclusive copy of the platform layer.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "output/naming.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "support/env_guard.h"
#include "support/goo_builder.h"
#include "support/system.h"

namespace lumaskop {
namespace {

using testing::Bytes;
using testing::EnvGuard;
using testing::kSep;
using testing::TempDir;

// The assertion lives in a void helper so a failure names the path. ASSERT only leaves the helper,
// so the calling test keeps running after a failure.
void make_dir(const std::string& path) { ASSERT_TRUE(testing::make_dir(path)) << path; }

// The cases show that the part after the last dot is removed only when the last path component has
// a non-empty name before that dot and a non-empty extension after it that holds no space. Both
// "/" and "\\" end a directory, so "..goo" gives "." and a folder path ending in a separator gives
// "".
TEST(FileStem, TakesOffOnlyARealLastExtension) {
  struct Case {
    std::string path;
    std::string want;
  };
  const Case cases[] = {
      {"model.goo", "model"},
      {"model.final.goo", "model.final"},
      {"my model.goo", "my model"},
      {"model", "model"},
      {"model.", "model."},
      {".goo", ".goo"},
      {"a.b x", "a.b x"},
      {"/home/u/jobs/model.goo", "model"},
      {"C:\\jobs\\model.goo", "model"},
      {"C:/jobs/model.goo", "model"},
      {"/home/u/my.jobs/model", "model"},
      {"/home/u/jobs/", ""},
      {"x.y", "x"},
      {"ab.", "ab."},
      {"..goo", "."},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(file_stem(c.path), c.want);
  }
}

#ifndef _WIN32
// A non-empty USERPROFILE wins over HOME, and an empty one counts as unset. "/Downloads/" is
// appended without normalizing, so a trailing slash gives "//". Each call also leaves the
// Downloads folder in place.
TEST(OutputFolder, ProfileVariableThenHome) {
  TempDir dir;
  const std::string profile = dir.file("profile");
  const std::string home = dir.file("home");
  make_dir(profile);
  make_dir(home);
  struct Case {
    std::string name;
    std::optional<std::string> userprofile;
    std::optional<std::string> home;
    std::string want;
  };
  const Case cases[] = {
      {"profile set", profile, home, profile + "/Downloads/"},
      {"profile with trailing slash", profile + "/", home, profile + "//Downloads/"},
      {"profile unset", std::nullopt, home, home + "/Downloads/"},
      {"profile empty", "", home, home + "/Downloads/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnvGuard env;
    env.set("USERPROFILE", c.userprofile);
    env.set("HOME", c.home);
    EXPECT_EQ(OutputFolder(), c.want);
    EXPECT_EQ(path_kind(c.want), PathKind::directory);
  }
}
#endif

#ifndef _WIN32  // Windows keeps "\Downloads\" on the current drive (tests/windows)
// When both variables are unset or empty, the account's home from the password database is used.
// existed records whether Downloads was there before, so cleanup removes only what the test made;
// rmdir removes only an empty folder.
TEST(OutputFolder, WithoutProfileAndHomeTheAccountsHomeFromThePasswordDatabase) {
  const struct passwd* account = ::getpwuid(::getuid());
  if (account == nullptr || account->pw_dir[0] == '\0') GTEST_SKIP() << "the account has no home";
  const std::string want = std::string(account->pw_dir) + "/Downloads/";
  const bool existed = path_kind(want) == PathKind::directory;
  struct Case {
    std::string name;
    std::optional<std::string> userprofile;
    std::optional<std::string> home;
  };
  const Case cases[] = {
      {"both unset", std::nullopt, std::nullopt},
      {"both empty", "", ""},
      {"profile unset, home empty", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnvGuard env;
    env.set("USERPROFILE", c.userprofile);
    env.set("HOME", c.home);
    EXPECT_EQ(OutputFolder(), want);
  }
  EXPECT_EQ(path_kind(want), PathKind::directory);
  if (!existed) ::rmdir(want.c_str());
}
#endif

// An existing Downloads folder and its files are left as they are. Only the last component is
// created, never its parents. A plain file named Downloads blocks creation, yet the folder text is
// still returned.
TEST(OutputFolder, ExistingFolderIsLeftAloneAndMissingParentsAreNotMade) {
  TempDir dir;
  EnvGuard env;
  make_dir(dir.file("p"));
  make_dir(dir.file("p/Downloads"));
  testing::write_file(dir.file("p/Downloads/keep.txt"), Bytes{1, 2, 3});
  env.set("USERPROFILE", dir.file("p"));
  EXPECT_EQ(OutputFolder(), dir.file("p/Downloads/"));
  EXPECT_EQ(testing::read_file(dir.file("p/Downloads/keep.txt")), (Bytes{1, 2, 3}));

  // Only the last component is created: without its parent nothing appears.
  env.set("USERPROFILE", dir.file("missing/profile"));
  EXPECT_EQ(OutputFolder(), dir.file("missing/profile/Downloads/"));
  EXPECT_EQ(path_kind(dir.file("missing")), PathKind::missing);

  // A file named Downloads is not replaced; the folder text is still returned.
  make_dir(dir.file("q"));
  testing::write_file(dir.file("q/Downloads"), Bytes{7});
  env.set("USERPROFILE", dir.file("q"));
  EXPECT_EQ(OutputFolder(), dir.file("q/Downloads/"));
  EXPECT_EQ(testing::read_file(dir.file("q/Downloads")), Bytes{7});
}

TEST(OutputFolder, GivenFolderReplacesIt) {
  TempDir dir;
  // The given folder gets kSep appended unless it already ends in "/"; an empty string falls back
  // to Downloads under the profile.
  EXPECT_EQ(resolve_output_folder(dir.path()), dir.path() + kSep);
  EXPECT_EQ(resolve_output_folder(dir.path() + "/"), dir.path() + "/");
  // A missing given folder is made like the Downloads folder: its last component only.
  EXPECT_EQ(resolve_output_folder(dir.file("out")), dir.file("out/"));
  EXPECT_EQ(path_kind(dir.file("out")), PathKind::directory);
  EXPECT_EQ(resolve_output_folder(dir.file("no/out")), dir.file("no/out/"));
  EXPECT_EQ(path_kind(dir.file("no")), PathKind::missing);
  EnvGuard env;
  make_dir(dir.file("p"));
  env.set("USERPROFILE", dir.file("p"));
  EXPECT_EQ(resolve_output_folder(""), dir.file("p/Downloads/"));
}

// Trailing separators of either kind are ignored, a path through a regular file is missing, and
// the empty path is missing.
TEST(PathKind, WhatIsFoundUnderAName) {
  TempDir dir;
  testing::write_file(dir.file("f"), Bytes{1});
  make_dir(dir.file("d"));
  struct Case {
    std::string path;
    PathKind want;
  };
  std::vector<Case> cases = {
      {dir.file("f"), PathKind::file},
      {dir.file("d"), PathKind::directory},
      {dir.file("d/"), PathKind::directory},
      {dir.file("d//"), PathKind::directory},
      {dir.file("d\\"), PathKind::directory},
      {dir.file("d/\\/"), PathKind::directory},
      {dir.file("none"), PathKind::missing},
      {dir.file("f/x"), PathKind::missing},
      {"", PathKind::missing},
  };
#ifndef _WIN32
  ASSERT_EQ(::symlink(dir.file("nowhere").c_str(), dir.file("dangling").c_str()), 0);
  // A dangling symlink is reported as a file rather than missing, so a name held only by a broken
  // link still counts as taken.
  cases.push_back({dir.file("dangling"), PathKind::file});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(path_kind(c.path), c.want);
  }
}

// The first name tried is number 1 and the lowest number under which no file or folder exists
// wins. The number has no padding, so after 1 to 9 comes 10.
TEST(UniqueOutputPath, FirstNumberUnderWhichNothingIsFound) {
  struct Case {
    std::string name;
    std::vector<std::string> files;
    std::vector<std::string> dirs;
    std::string base;
    std::string ext;
    std::string want;
  };
  const Case cases[] = {
      {"empty folder", {}, {}, "model_backup_", ".goo", "model_backup_1.goo"},
      {"1 and 2 taken",
       {"model_backup_1.goo", "model_backup_2.goo"},
       {},
       "model_backup_",
       ".goo",
       "model_backup_3.goo"},
      {"a freed number is reused",
       {"model_backup_2.goo"},
       {},
       "model_backup_",
       ".goo",
       "model_backup_1.goo"},
      {"a directory takes a name",
       {},
       {"model_report_1.csv"},
       "model_report_",
       ".csv",
       "model_report_2.csv"},
      {"backups do not count for reports",
       {"model_backup_1.goo"},
       {},
       "model_report_",
       ".csv",
       "model_report_1.csv"},
      {"no leading zeros",
       {"m_1.goo", "m_2.goo", "m_3.goo", "m_4.goo", "m_5.goo", "m_6.goo", "m_7.goo", "m_8.goo",
        "m_9.goo"},
       {},
       "m_",
       ".goo",
       "m_10.goo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const std::string& f : c.files) testing::write_file(dir.file(f), Bytes{1});
    for (const std::string& d : c.dirs) make_dir(dir.file(d));
    EXPECT_EQ(UniqueOutputPath(dir.path() + kSep, c.base, c.ext), dir.file(c.want));

    // Creating under the number never touches the files that are there.
    int calls = 0;
    // With a free number the create callback runs exactly once, on the same path UniqueOutputPath
    // chose, and the existing files are untouched.
    NumberedOutput out =
        create_numbered_output(dir.path() + kSep, c.base, c.ext, [&](const std::string& p) {
          ++calls;
          testing::write_file(p, Bytes{9});
          return platform::kNoError;
        });
    EXPECT_EQ(out.code, platform::kNoError);
    EXPECT_EQ(out.path, dir.file(c.want));
    EXPECT_EQ(calls, 1);
    for (const std::string& f : c.files) EXPECT_EQ(testing::read_file(dir.file(f)), Bytes{1});
  }
}

// A create that reports the exists code moves on to the next number, so two lost races lead to
// m_3. Any other code stops the search and returns that code together with the path that failed.
TEST(CreateNumberedOutput, NameTakenAfterTheTestGoesToTheNextNumber) {
  TempDir dir;
  std::vector<std::string> tried;
  NumberedOutput out =
      create_numbered_output(dir.path() + kSep, "m_", ".csv", [&](const std::string& p) {
        tried.push_back(p);
        // Another writer wins the race for _1 and _2.
        if (tried.size() <= 2) {
          testing::write_file(p, Bytes{1});
          return platform::exists_error_code();
        }
        return platform::kNoError;
      });
  EXPECT_EQ(out.code, platform::kNoError);
  EXPECT_EQ(out.path, dir.file("m_3.csv"));
  EXPECT_EQ(tried, (std::vector<std::string>{dir.file("m_1.csv"), dir.file("m_2.csv"),
                                             dir.file("m_3.csv")}));

  // Any other failure ends the search with its code.
  NumberedOutput failed = create_numbered_output(dir.path() + kSep, "x_", ".csv",
                                                 [](const std::string&) { return EACCES; });
  EXPECT_EQ(failed.code, EACCES);
  EXPECT_EQ(failed.path, dir.file("x_1.csv"));
}

class CopyFileNew : public ::testing::Test {
 protected:
  // Faults are reset after each test so a fail_nth armed in one test cannot reach the next.
  void TearDown() override { platform::faults::reset(); }
  TempDir dir_;
};

TEST_F(CopyFileNew, CopiesEveryByteAndNeverReplaces) {
  // The data is 3 MiB plus 17 bytes with a byte pattern of i*31+7, so a misplaced or missing chunk
  // changes the comparison.
  Bytes data(3 * 1024 * 1024 + 17);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31 + 7);
  testing::write_file(dir_.file("src"), data);
  EXPECT_EQ(platform::copy_file_new(dir_.file("src"), dir_.file("dst")), platform::kNoError);
  EXPECT_EQ(testing::read_file(dir_.file("dst")), data);

  testing::write_file(dir_.file("taken"), Bytes{4, 5});
  EXPECT_EQ(platform::copy_file_new(dir_.file("src"), dir_.file("taken")),
            platform::exists_error_code());
  EXPECT_EQ(testing::read_file(dir_.file("taken")), (Bytes{4, 5}));

  // An empty source still yields an empty destination file.
  testing::write_file(dir_.file("empty"), Bytes{});
  EXPECT_EQ(platform::copy_file_new(dir_.file("empty"), dir_.file("empty_copy")),
            platform::kNoError);
  EXPECT_EQ(path_kind(dir_.file("empty_copy")), PathKind::file);
}

TEST_F(CopyFileNew, FailuresLeaveNoCopy) {
  testing::write_file(dir_.file("src"), Bytes{1, 2, 3});
  EXPECT_EQ(platform::copy_file_new(dir_.file("none"), dir_.file("a")),
            testing::kOsCodes.not_found);
  EXPECT_EQ(path_kind(dir_.file("a")), PathKind::missing);

  // A missing target folder gives its own code, distinct from a missing source.
  EXPECT_EQ(platform::copy_file_new(dir_.file("src"), dir_.file("no/such/dir")),
            testing::kOsCodes.folder_not_found);

  {
    // A file held open without sharing is not copied.
    auto held = platform::open_exclusive_update(dir_.file("src"));
    ASSERT_TRUE(held.ok());
    EXPECT_EQ(platform::copy_file_new(dir_.file("src"), dir_.file("b")),
              testing::kOsCodes.held_elsewhere);
    EXPECT_EQ(path_kind(dir_.file("b")), PathKind::missing);
  }

  // Only the first copy operation fails. The failed copy leaves no file, and the retry right after
  // succeeds.
  platform::faults::fail_nth(platform::faults::Op::copy, 1, EIO);
  EXPECT_EQ(platform::copy_file_new(dir_.file("src"), dir_.file("c")), EIO);
  EXPECT_EQ(path_kind(dir_.file("c")), PathKind::missing);
  EXPECT_EQ(platform::copy_file_new(dir_.file("src"), dir_.file("c")), platform::kNoError);
}

TEST_F(CopyFileNew, TellsItsProgressAndStopsWhenAskedLeavingNoCopy) {
  // More than two of the copy's 8 MiB pieces.
  Bytes data((std::size_t{17} << 20) + 5);
  // Every 4096th byte is marked with its page index, so a misplaced page shows up in the
  // comparison.
  for (std::size_t i = 0; i < data.size(); i += 4096) data[i] = static_cast<std::uint8_t>(i >> 12);
  testing::write_file(dir_.file("src"), data);
  const auto size = static_cast<std::int64_t>(data.size());

  // One report follows each piece and a final one equals the full size. The sequence never
  // decreases and starts below the size.
  std::vector<std::int64_t> seen;
  ASSERT_EQ(platform::copy_file_new(dir_.file("src"), dir_.file("all"), std::nullopt,
                                    [&](std::int64_t copied) {
                                      seen.push_back(copied);
                                      return true;
                                    }),
            platform::kNoError);
  EXPECT_EQ(testing::read_file(dir_.file("all")), data);
  ASSERT_GE(seen.size(), 3u) << "a report after each piece and one at the end";
  EXPECT_LT(seen.front(), size);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), size);

  struct Case {
    const char* name;
    std::size_t stop_at;  // the report (1-based) that answers "stop"
  };
  // Stopping at the first report or at the last one both return kCopyStopped and remove the
  // destination, even when every byte was already written.
  const Case cases[] = {{"after the first piece", 1}, {"once all is copied", seen.size()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t reports = 0;
    EXPECT_EQ(platform::copy_file_new(dir_.file("src"), dir_.file("stopped"), std::nullopt,
                                      [&](std::int64_t) { return ++reports < c.stop_at; }),
              platform::kCopyStopped);
    EXPECT_EQ(reports, c.stop_at);
    EXPECT_EQ(path_kind(dir_.file("stopped")), PathKind::missing);
  }

  // A progress function that throws (the window out of memory) takes the copy with it and
  // leaves the source free for the next opener.
  EXPECT_THROW((void)platform::copy_file_new(dir_.file("src"), dir_.file("thrown"), std::nullopt,
                                             [](std::int64_t) -> bool { throw std::bad_alloc(); }),
               std::bad_alloc);
  EXPECT_EQ(path_kind(dir_.file("thrown")), PathKind::missing);
  // The source opens exclusively again after the throw, which shows the copy's handle on it was
  // closed while the exception unwound.
  EXPECT_TRUE(platform::open_exclusive_update(dir_.file("src")).ok());
  EXPECT_EQ(testing::read_file(dir_.file("src")), data);
}

#ifndef _WIN32
TEST(ClearReadOnly, ClearsOnlyTheOwnerWriteBit) {
  TempDir dir;
  testing::write_file(dir.file("f"), Bytes{1});
  // Mode 0454 lacks only the owner write bit. Clearing read-only must add just that bit, giving
  // 0454 | 0200 = 0654, and every other bit must stay as it was. A missing path gives nullopt
  // rather than a yes or no.
  ASSERT_EQ(::chmod(dir.file("f").c_str(), 0454), 0);
  EXPECT_EQ(platform::is_read_only(dir.file("f")), std::optional<bool>(true));
  EXPECT_EQ(platform::clear_read_only(dir.file("f")), platform::kNoError);
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("f").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0654u);
  EXPECT_EQ(platform::is_read_only(dir.file("f")), std::optional<bool>(false));
  EXPECT_EQ(platform::is_read_only(dir.file("none")), std::nullopt);
}
#endif

}  // namespace
}  // namespace lumaskop
