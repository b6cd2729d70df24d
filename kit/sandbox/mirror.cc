#include "sandbox/mirror.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/fd.h"
#include "base/slot.h"
#include "base/stage.h"

namespace kit::sandbox {

namespace {

// A program folder holds one or two files; what is larger is bound as it is.
constexpr long long max_bytes = 64LL << 20;
constexpr std::size_t max_files = 16;
constexpr std::size_t kept = 4;

struct Listing {
  struct stat folder {};
  std::vector<std::string> names;
  std::vector<struct stat> files;
  long long bytes = 0;
  std::string signature;  // every file's name, identity, size and times: a changed folder differs
};

std::string stamp(const struct stat& st) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%lu:%lu:%o:%u:%u:%lld:%lld.%ld:%lld.%ld", static_cast<unsigned long>(st.st_dev),
                static_cast<unsigned long>(st.st_ino), st.st_mode, st.st_uid, st.st_gid,
                static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec,
                static_cast<long long>(st.st_ctim.tv_sec), st.st_ctim.tv_nsec);
  return buf;
}

// The folder's regular files, none a link, few and small enough; false otherwise.
bool list(int dir, Listing& l) {
  if (fstat(dir, &l.folder) != 0) return false;
  l.names = stage::entries_at(dir);
  if (l.names.size() > max_files) return false;
  std::sort(l.names.begin(), l.names.end());
  l.signature = stamp(l.folder);
  for (const std::string& name : l.names) {
    struct stat st;
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return false;
    l.bytes += st.st_size;
    if (l.bytes > max_bytes) return false;
    l.files.push_back(st);
    l.signature += "/" + name + "=" + stamp(st);
  }
  return true;
}

// A tmpfs as large as the files (and a little), its root with the folder's owner and mode.
Fd new_tmpfs(const Listing& l) {
  Fd fs(fsopen("tmpfs", FSOPEN_CLOEXEC));
  if (!fs) return Fd();
  char mode[16];
  std::snprintf(mode, sizeof mode, "%o", l.folder.st_mode & 07777);
  const std::string size = std::to_string(l.bytes + (1 << 20)), uid = std::to_string(l.folder.st_uid),
                    gid = std::to_string(l.folder.st_gid);
  const std::pair<const char*, const char*> options[] = {
      {"source", "kit-prog"}, {"size", size.c_str()}, {"mode", mode}, {"uid", uid.c_str()}, {"gid", gid.c_str()}};
  for (auto [key, value] : options)
    if (fsconfig(fs.get(), FSCONFIG_SET_STRING, key, value, 0) != 0) return Fd();
  if (fsconfig(fs.get(), FSCONFIG_CMD_CREATE, nullptr, nullptr, 0) != 0) return Fd();
  return Fd(fsmount(fs.get(), FSMOUNT_CLOEXEC, MOUNT_ATTR_NOSUID | MOUNT_ATTR_NODEV));
}

Fd copy_of(int dir, const Listing& l) {
  Fd mount = new_tmpfs(l);
  for (std::size_t i = 0; mount && i < l.names.size(); ++i) {
    const struct stat& st = l.files[i];
    if (!stage::copy_file_at(dir, l.names[i], mount.get(), l.names[i], st.st_mode & 07777, true, st.st_uid, st.st_gid))
      mount.reset();
  }
  return mount;
}

// Whether the kernel clones a detached mount such as the copy: before 6.x (6.1, for one) it
// clones only the mounts of the caller's own namespace, and there the folder is bound as it is.
bool clones(int mount) {
  static const bool can = Fd(static_cast<int>(open_tree(mount, "", OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC |
                                                                       AT_EMPTY_PATH | AT_RECURSIVE)))
                              .ok();
  return can;
}

}  // namespace

int mirror_of(const std::string& folder) {
  Fd dir(stage::open_dir(folder));
  Listing l;
  if (!dir || !list(dir.get(), l)) return -1;
  std::vector<Slot::Mirror>& mirrors = slot().mirrors;
  for (const Slot::Mirror& m : mirrors)
    if (m.folder == folder && m.signature == l.signature) return m.mount.get();
  Fd mount = copy_of(dir.get(), l);
  if (!mount || !clones(mount.get())) return -1;
  // The folder's older copy goes; past a few folders, the first kept.
  auto at = std::find_if(mirrors.begin(), mirrors.end(), [&](const Slot::Mirror& m) { return m.folder == folder; });
  if (at == mirrors.end() && mirrors.size() >= kept) at = mirrors.begin();
  if (at == mirrors.end()) at = mirrors.insert(mirrors.end(), Slot::Mirror());
  *at = Slot::Mirror{folder, l.signature, std::move(mount)};
  return at->mount.get();
}

}  // namespace kit::sandbox
