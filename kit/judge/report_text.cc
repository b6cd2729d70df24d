/*
 * Makes the score report as a string by running the report's own writer over score bytes in
 * memory. score_report_at finds and reads the score file, then hands its bytes to score_report,
 * which lets the writer fill an in-memory file and reads that back.
 */
#include "judge/report_text.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/fd.h"
#include "base/stage.h"
#include "kitio.h"
#include "record/names.h"
#include "report.h"

namespace kit {

namespace {

// Every byte of `fd` from its start.
bool read_all(int fd, std::string& bytes) {
  bytes.clear();
  // The writer leaves the offset at the end of what it wrote; without the seek nothing would be
  // read back.
  return lseek(fd, 0, SEEK_SET) == 0 && kitio::read_rest(fd, bytes) == 0;
}

}  // namespace

bool score_report(const std::string& name, const std::string& scores, std::string& report, std::string& error) {
  // The report's writer writes to a descriptor: a file in memory holds what it wrote.
  Fd mem(memfd_create("score-report", MFD_CLOEXEC));
  if (!mem) return error = std::string("cannot make the report: ") + std::strerror(errno), false;
  kitio::Bytes bytes(scores.data(), scores.size());
  kitio::Scanner in(bytes);
  long line = 0;
  report::Outcome outcome;
  bool written;
  {
    kitio::Out out(mem.get());
    outcome = report::print_report(shown_name(name), in, out, &line);
    // Flushed before the read-back below, and here so that a failed write is seen.
    written = out.flush();
  }
  // Read back before the outcome is looked at, so a bad number still leaves the earlier lines in
  // `report`.
  if (!written || !read_all(mem.get(), report)) return error = std::string("cannot make the report: ") + std::strerror(errno), false;
  if (outcome == report::Outcome::bad_number)
    return error = "the score file's line " + std::to_string(line) + " holds no number: " + in.token(), false;
  if (outcome == report::Outcome::read_failed) return error = "cannot read the score file", false;
  return true;
}

bool score_report_at(int dirfd, const std::string& file, const std::string& name, std::string& report,
                     std::string& error) {
  std::string scores;
  const std::string found = stage::find_name_at(dirfd, file);
  if (!found.empty()) {
    // A symbolic link under this name fails to open rather than being followed.
    Fd fd(openat(dirfd, found.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd || !read_all(fd.get(), scores))
      return error = "cannot read the score file " + found + ": " + std::strerror(errno), false;
  }
  return score_report(name, scores, report, error);
}

}  // namespace kit
