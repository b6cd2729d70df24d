#pragma once

namespace kitio {

// The kit's error numbers.
enum : int {
  err_not_found = 2,
  err_no_path = 3,
  err_too_many_files = 4,
  err_access = 5,
  err_disk_full = 101,
  err_bad_number = 106,
};

// The kit's error number for a host errno; a failure the kit has no number for keeps its
// own errno.
int error_number(int host_errno);

}  // namespace kitio
