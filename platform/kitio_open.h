// Opening the files the programs read and write, found by name as kitio_names.h finds them.
#pragma once

#include <string>

namespace kitio {

enum class Mode {
  read,    // the existing variant; a folder is refused with EISDIR, a device or socket with
           // EACCES (a device such as /dev/zero is no text and never ends)
  write,   // the existing variant emptied, else `name` created
  update,  // the existing variant for reading and writing, kept as it is; ENOENT if none
  create,  // `name` created empty; EEXIST when a variant exists already
};

// A file descriptor, or -1 with errno set.
int open_file(const char* name, Mode mode);

// Opens `path` (any path, taken as it is) for reading, under the rule of Mode::read: a
// folder is refused with EISDIR, a device or socket with EACCES. -1 with errno set.
int open_path(const std::string& path);

// Appends every byte left to read of `fd` to `text`: 0, or the errno of a failed read. With
// `most` of 0 or more, EFBIG when more than `most` bytes are left (`text` then holds `most`
// of them and one more), so that a file that grows as it is read cannot fill the memory.
int read_rest(int fd, std::string& text, long long most = -1);

// The whole file at `path`, opened as open_path opens it (never a folder, device or socket,
// which would not end), appended to `text`: 0, or the errno of what failed.
int read_whole(const std::string& path, std::string& text);

// Opens a score file for appending: the existing variant for reading and writing (never
// emptied), else `name` created. When the last 128 bytes of the file hold a 0x1A, the file
// is cut just before the first 0x1A among them. The descriptor stands at the end of what
// remains; `*needs_line_end` tells that this text is not empty and its last line has no line
// end. -1 with errno set on any failure.
int open_append(const char* name, bool* needs_line_end);

}  // namespace kitio
