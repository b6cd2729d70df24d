// The kit's own scratch folders: made fresh and private (mkdtemp), named after what they are
// for, and removed whole, never following a link, when their owner lets them go.
#pragma once

#include <string>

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

 private:
  std::string path_;
};

// $TMPDIR when it is set and not empty, else /tmp.
std::string temp_parent();

}  // namespace kit
