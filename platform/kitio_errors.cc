/*
 * Folds groups of host errnos into single kit numbers: EACCES, EPERM, EROFS and EISDIR, for
 * example, all give 5.
 */
#include "kitio_errors.h"

#include <cerrno>

namespace kitio {

int error_number(int e) {
  switch (e) {
    case ENOENT: return err_not_found;
    case ENOTDIR: return err_no_path;
    case EMFILE: case ENFILE: return err_too_many_files;
    case EACCES: case EPERM: case EROFS: case EISDIR: return err_access;
    case ENOSPC: case EDQUOT: case EFBIG: return err_disk_full;
    default: return e;
  }
}

}  // namespace kitio
