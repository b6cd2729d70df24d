// The kit's own scratch folders: made fresh and private (mkdtemp), named after what they are
// for, and removed whole, never following a link, when their owner lets them go.
#pragma once

#include <string>

#include "base/fd.h"

namespace kit {

class WorkDir {
 public:
  WorkDir() = default;
  ~WorkDir();
  WorkDir(WorkDir&& other) noexcept;
  WorkDir& operator=(WorkDir&& other) noexcept;
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;

  // A new folder "PREFIX-XXXXXX" in `parent`; with an empty `parent`, in $TMPDIR or /tmp.
  // False, with `error` ("cannot make a scratch folder: REASON"), when it cannot be made.
  bool make(const std::string& prefix, std::string& error, const std::string& parent = "");

  const std::string& path() const { return path_; }

  // Removes the folder and all below it now; false when anything is left (the folder is then
  // no longer this object's).
  bool remove();

  // Keeps the folder: it is no longer removed by this object (it was moved elsewhere whole).
  void keep() { path_.clear(); }

  // Marks the folder as this process's while it lives: the file `owner_mark` in it, held
  // locked (and inherited, locked, by the processes it forks, never by a program they exec).
  // A folder whose mark nobody holds was left by a kit that was killed. False when the mark
  // cannot be made.
  bool mark_owner();
  // The owner mark's open file; -1 when there is none.
  int owner_fd() const { return owner_ ? owner_.get() : -1; }

 private:
  std::string path_;
  Fd owner_;
};

// The name of a scratch folder's owner mark.
extern const char* const owner_mark;

// Removes the folders "PREFIX-*" of $TMPDIR (or /tmp) that are this user's own, not links,
// and hold an owner mark that no process holds any more: the scratch folders of kits that were
// killed. A folder without a mark is left alone, unless it is a few seconds old and holds
// nothing, or only the mark its kit was making, which no process holds. The number removed.
int remove_stale_scratch(const std::string& prefix);

// $TMPDIR when it is set and not empty, else /tmp.
std::string temp_parent();

}  // namespace kit
