// Where the results of kit grade and kit contest go, checked and held before anything runs:
// the JSON, the page, the CSV and the results store.
#pragma once

#include <string>
#include <vector>

#include "cmd/options.h"
#include "store/lock.h"
#include "store/store.h"

namespace kit {

// The store of `o`: --store, else kit-results.db in the working folder.
std::string store_of(const RunOptions& o);

// Each output of `o` (--json, --html, --csv, the store) can be written: else a line
// "kit COMMAND: cannot write FILE: why" on standard error and false. A file that was not
// there is not left behind.
bool check_outputs(const char* command, const RunOptions& o);

// The store of one round: locked against another kit for the life of this one, opened only
// while the parent itself reads or writes it (never across the workers' fork).
class RoundStore {
 public:
  // Takes the lock: 0, or 1 with a line on standard error naming the kit that holds it, or 2
  // when the lock cannot be made.
  int take(const char* command, const std::string& path);
  // The round's header and what it expects, into the store; false, with a line, when not.
  // The tests' files go in with it, for appeals.
  bool begin(const char* command, const Results& header, const std::vector<store::Entry>& entries,
             const std::vector<store::TestFile>& files);
  // The round as the store holds it into `r`, and what was printed for each contestant into
  // `texts` when asked; false, with a line, when it cannot be read.
  bool load(const char* command, Results& r, std::vector<std::string>* texts = nullptr);
  // The same without a word when there is none: an empty record then.
  void load_quietly(Results& r);
  // What an interrupted round kept, and how to go on, as lines for standard output.
  std::string interrupted(const char* command);
  // The same said on standard output by a command interrupted in its set-up, before anything
  // was graded; 130, its exit status.
  static int interrupted_in_set_up(const char* command);
  const std::string& path() const { return path_; }

 private:
  store::Lock lock_;
  std::string path_;
};

}  // namespace kit
