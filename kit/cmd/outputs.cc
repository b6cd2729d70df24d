#include "cmd/outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/fd.h"
#include "judge/pool.h"

namespace kit {

std::string store_of(const RunOptions& o) {
  return o.store_file.empty() ? "kit-results.db" : o.store_file;
}

namespace {

// Opened for writing as the kit will, without changing what is there.
bool writable(const std::string& path, std::string& why) {
  struct stat st;
  const bool was_there = stat(path.c_str(), &st) == 0;
  if (was_there && S_ISDIR(st.st_mode)) return why = std::strerror(EISDIR), false;
  Fd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0644));
  if (!fd) return why = std::strerror(errno), false;
  fd.reset();
  if (!was_there) unlink(path.c_str());
  return true;
}

}  // namespace

bool check_outputs(const char* command, const RunOptions& o) {
  for (const std::string& path : {o.json_file, o.html_file, o.csv_file, store_of(o)}) {
    std::string why;
    if (path.empty() || writable(path, why)) continue;
    std::fprintf(stderr, "kit %s: cannot write %s: %s (nothing was run)\n", command, path.c_str(), why.c_str());
    return false;
  }
  return true;
}

int RoundStore::take(const char* command, const std::string& path) {
  path_ = path;
  std::string error;
  bool in_use = false;
  if (lock_.take(path, error, in_use)) {
    // The workers die with the kit, but a moment after it: they need no lock, and hold none.
    pool::not_in_workers(lock_.fd());
    return 0;
  }
  std::fprintf(stderr, "kit %s: %s (nothing was run)\n", command, error.c_str());
  return in_use ? 1 : 2;
}

bool RoundStore::begin(const char* command, const Results& header, const std::vector<store::Entry>& entries,
                       const std::vector<store::TestFile>& files) {
  store::Store db;
  std::string error;
  if (db.open_for_set_up(path_, error) && db.begin_round(header, entries, error) && db.keep_test_files(files, error))
    return true;
  std::fprintf(stderr, "kit %s: cannot write the store %s: %s (nothing was run)\n", command, path_.c_str(),
               error.c_str());
  return false;
}

bool RoundStore::load(const char* command, Results& r, std::vector<std::string>* texts) {
  store::Store db;
  std::string error;
  // Read and write: the last connection to close folds the log back into the database.
  if (db.open(path_, true, error) && db.load(r, texts, error)) return true;
  std::fprintf(stderr, "kit %s: cannot read the store %s: %s\n", command, path_.c_str(), error.c_str());
  return false;
}

void RoundStore::load_quietly(Results& r) {
  store::Store db;
  std::string error;
  if (!db.open(path_, true, error) || !db.load(r, nullptr, error)) r = Results{};
}

std::string RoundStore::interrupted(const char* command) {
  store::Store db;
  std::string error;
  int expected = 0, done = 0;
  // Read and write: its close folds the log that the workers left into the database.
  if (db.open(path_, true, error)) done = db.finished(&expected);
  return "kit " + std::string(command) + ": interrupted: " + std::to_string(done) + " of " + std::to_string(expected) +
         " contestants' problems graded and kept in " + path_ +
         "; run the same command again to grade the rest\n";
}

int RoundStore::interrupted_in_set_up(const char* command) {
  std::printf("kit %s: interrupted before anything was graded; run the same command again to grade the round\n",
              command);
  std::fflush(stdout);
  return 130;
}

}  // namespace kit
