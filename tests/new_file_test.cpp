// The platform's owners: a new file that is removed unless kept, owned raw handles, and the
// copy's refusal of sources that are not regular files.

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "platform/file.h"
#include "platform/unique_handle.h"
#include "support/goo_builder.h"
#include "support/special_files.h"
#include "support/system.h"

namespace lumaskop {
namespace {

using platform::NewFile;
using platform::PathKind;
using testing::Bytes;
using testing::TempDir;

int write_bytes(NewFile& f, const std::string& text) {
  return f.file().write_at(0, std::as_bytes(std::span(text.data(), text.size())));
}

TEST(NewFileOwner, IsRemovedUnlessKept) {
  TempDir dir;
  const std::string dropped = dir.file("dropped");
  const std::string thrown = dir.file("thrown");
  const std::string kept = dir.file("kept");
  {
    auto f = NewFile::create(dropped);
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(write_bytes(f.value(), "part"), platform::kNoError);
  }
  EXPECT_EQ(platform::path_kind(dropped), PathKind::missing);

  EXPECT_THROW(
      {
        auto f = NewFile::create(thrown);
        ASSERT_TRUE(f.ok());
        throw std::bad_alloc();
      },
      std::bad_alloc);
  EXPECT_EQ(platform::path_kind(thrown), PathKind::missing);

  {
    auto f = NewFile::create(kept);
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(write_bytes(f.value(), "whole"), platform::kNoError);
    // Moved to another owner, the file is the new owner's to keep.
    NewFile owner = std::move(f.value());
    EXPECT_EQ(owner.path(), kept);
    EXPECT_EQ(owner.keep(), platform::kNoError);
  }
  EXPECT_EQ(testing::read_file(kept), (Bytes{'w', 'h', 'o', 'l', 'e'}));

  // A taken name is never replaced.
  auto again = NewFile::create(kept);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().code, platform::exists_error_code());
  EXPECT_EQ(testing::read_file(kept), (Bytes{'w', 'h', 'o', 'l', 'e'}));
}

// Counts the closes of made-up handles.
struct CountingTraits {
  using Native = int;
  static inline int closed = 0;
  static int none() { return 0; }
  static int close(int) {
    ++closed;
    return platform::kNoError;
  }
};

TEST(OwnedHandle, ClosesOnceWhicheverOwnerHoldsIt) {
  using Owned = platform::OwnedHandle<CountingTraits>;
  CountingTraits::closed = 0;
  {
    Owned a(7);
    Owned b(std::move(a));
    EXPECT_FALSE(a.valid());  // NOLINT(bugprone-use-after-move): moved-from is empty
    EXPECT_EQ(b.get(), 7);
    Owned c(8);
    c = std::move(b);  // 8 is closed here
    EXPECT_EQ(CountingTraits::closed, 1);
    EXPECT_EQ(c.close(), platform::kNoError);
    EXPECT_EQ(c.close(), platform::kNoError);  // nothing left to close
    EXPECT_EQ(CountingTraits::closed, 2);
    Owned d(9);
    EXPECT_EQ(d.release(), 9);
  }
  EXPECT_EQ(CountingTraits::closed, 2);
}

TEST(CopyFileNewSource, OtherKindsAreRefusedWithoutWaitingAndLeaveNoCopy) {
  TempDir dir;
  for (const testing::NonRegularFile& f : testing::non_regular_files(dir)) {
    SCOPED_TRACE(f.name);
    const std::string dst = dir.file("copy_of_" + std::to_string(f.code));
    EXPECT_EQ(platform::copy_file_new(f.path, dst), f.code);
    EXPECT_EQ(platform::path_kind(dst), PathKind::missing);
  }
}

}  // namespace
}  // namespace lumaskop
