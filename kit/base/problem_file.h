// The files of a problem (a test's input and reference answer, a test folder's manifest, a
// problem's limits file, a statement) come from its setter, and the kit reads them as root:
// they are outside input. Every one is opened here, one way: below an open folder, never
// through a link, only a regular file of one link (a hard link would reach a file of the host),
// without blocking (a FIFO or a device is refused at once), and no larger than the bound of its
// kind. A refusal names the file and the reason.
//
// The kit's own files are written the other way, by own_file.h.
#pragma once

#include <sys/types.h>

#include <string>

namespace kit::problem_file {

// A package's problem.yaml, testdata.yaml and kit file are `yaml`; its validators' and
// submissions' source files are `source`.
enum class Kind { input, answer, manifest, limits, statement, yaml, source };

// The most bytes a file of `kind` may hold; set_bound changes it for this process (kit's
// --max-input-size and --max-answer-size).
long long bound(Kind kind);
void set_bound(Kind kind, long long bytes);

// Where the kernel has openat2, it refuses every link on the way itself; elsewhere each part
// of a path is opened in turn. False makes this process take the second way, as on a kernel
// without openat2 (for the kit's tests of that way).
void use_openat2(bool use);

// "input", "reference answer", "manifest", "limits file", "statement", "package file", "source file".
const char* kind_name(Kind kind);

// Opens `name` (a name, or a path of names without "..") below the open folder `dirfd` for
// reading: no part of it a link, the file regular, of one link and within the bound of `kind`.
// -1 with `why` ("is a link", "is a FIFO", "has 2 hard links", "is 5000000 bytes; a ...").
int open_at(int dirfd, const std::string& name, Kind kind, std::string& why);

// The whole of such a file into `bytes`; false with `why`.
bool read_at(int dirfd, const std::string& name, Kind kind, std::string& bytes, std::string& why);

// The same for `path`: its folder is opened as the user gave it, its last part as above.
bool read_path(const std::string& path, Kind kind, std::string& bytes, std::string& why);

// A folder below `dirfd` (a name or a path of names), never through a link; -1 with `why`.
int open_dir_at(int dirfd, const std::string& name, std::string& why);

// The folder `path` as the user named it, all but its last part taken as given; the last part
// must be a folder, not a link to one. -1 with `why`.
int open_dir(const std::string& path, std::string& why);

}  // namespace kit::problem_file
