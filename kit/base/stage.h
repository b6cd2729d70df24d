// Preparing and collecting the folders of a run as root, where a contestant may have left
// links, FIFOs, devices or odd permissions: every step works on open folder descriptors,
// never follows a link, creates files exclusively, and says whether it worked.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "base/fd.h"

namespace kit::stage {

// `path` names a folder (or a link to one).
bool is_dir(const std::string& path);

// A folder opened without following a link; -1 when it is not one.
int open_dir(const std::string& path);
int open_dir_at(int dirfd, const std::string& name);

// The names in an open folder, but . and ..
std::vector<std::string> entries_at(int dirfd);
// The entry whose name is `name` in any letter case, as kitio::find_name_in finds it: the
// exact name, else the variant that sorts first byte by byte; empty when none.
std::string find_name_at(int dirfd, const std::string& name);

// Removes `name` below `dirfd`, a whole tree if it is a folder, through descriptors only.
// Folders left unreadable are made readable first. False when anything is left.
bool remove_at(int dirfd, const std::string& name);
// The same for a path; true when it is not there at all.
bool remove_tree(const std::string& path);

// Copies the regular file `from` (not a link) into a new file `to`, made exclusively, owned by
// uid:gid when `chown_to` is set; at most `max_bytes` of it.
bool copy_file_at(int from_dir, const std::string& from, int to_dir, const std::string& to, mode_t mode,
                  bool chown_to = false, uid_t uid = 0, gid_t gid = 0, long long max_bytes = -1);

// The same from an open file, from where it is now. When `stop_fd` becomes readable (the kit
// is interrupted) the copy stops at once; a copy that stops or fails leaves no file behind.
bool copy_fd_at(int in, int to_dir, const std::string& to, mode_t mode, bool chown_to = false, uid_t uid = 0,
                gid_t gid = 0, long long max_bytes = -1, int stop_fd = -1);

// Opens a contestant's output for reading: without blocking (a FIFO) and without following a
// link; -1 unless it is a regular file with one link (a hard link to another file is not an
// output). `why` tells what it was instead.
int open_output(int dirfd, const std::string& name, std::string& why);

// Gives every entry of the tree below `dirfd`, and the folder itself, to uid:gid, never
// following a link.
bool hand_over(int dirfd, uid_t uid, gid_t gid);

// The scratch folder of a run. Where the kit may mount, each run gets a fresh tmpfs of its own,
// bounded in size, so that nothing of an earlier run is there and a full box never fills the
// host's disk; otherwise the folder is emptied through descriptors.
class Scratch {
 public:
  explicit Scratch(std::string path) : path_(std::move(path)) {}
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // An empty folder, ready to fill; false with `error` when it cannot be made.
  bool fresh(long size_mib, std::string& error);
  // Ends this run's folder: unmounted, or emptied.
  bool clear(std::string& error);
  int fd() const { return fd_.get(); }
  const std::string& path() const { return path_; }
  bool mounted() const { return mounted_; }

 private:
  std::string path_;
  Fd fd_;
  bool mounted_ = false;
};

// Mounts made by this process from now on stay in a mount namespace of its own: once per
// process, as root. False where it cannot.
bool private_mounts();
// The same, made now, without the slot's note that it was: for a child that may touch no
// state of the kit's, which another of the kit's threads may be changing at the fork.
bool make_mounts_private();

}  // namespace kit::stage
