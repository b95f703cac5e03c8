#pragma once
// Putting a backup back: whether a backup is the same job as the file (it may differ only in
// bytes a patch writes), and the patch plan that writes the backup's values back into the
// file through the patch's own checks, writes and undo.

#include <optional>
#include <vector>

#include "analysis/job_diff.h"
#include "output/patch.h"

namespace lumaskop {

// Whether a patch could have made the difference: a header value or a per-layer field that a
// patch writes.
bool patch_writable(const Difference& d);

// The difference with the lowest offset that a patch cannot have made (another layer count,
// another image, any other byte), or nullopt when the two jobs differ only where a patch writes.
std::optional<Difference> first_foreign_difference(const std::vector<Difference>& differences);

// The plan that makes job B of the comparison (the file) hold job A's bytes (the backup's)
// wherever they differ: for each difference a patch can make, the bytes from its first to its
// last differing one, B's bytes as the old ones and A's as the new. Only for differences without
// a foreign one. The plan writes no print time, transition count or advance mode of its own;
// they are among the differences where they differ.
PatchPlan restore_plan(const std::vector<Difference>& differences);

}  // namespace lumaskop
