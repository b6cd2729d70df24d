#include "judge/board.h"
#include "judge/batch.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "judge/codec.h"
#include "judge/compile.h"
#include "judge/pool.h"
#include "judge/resume.h"

namespace kit {

namespace {

WorkerResult graded(const Contestant& c, const Options& o) {
  Outcome r = grade(c, o);
  WorkerResult w;
  w.record.problems.push_back(record(r, *o.problem));
  w.text = r.text;
  w.interrupted = r.interrupted;
  return w;
}

// The contestant as the store holds it, else graded and kept there at once. Each worker has
// a connection of its own: SQLite's may not cross a fork.
WorkerResult kept_or_graded(const Batch& b, std::size_t k, const Contestant& c, const Options& o) {
  store::Store db;
  std::string error;
  if (b.store.empty()) return graded(c, o);
  const store::RunIdentity& id = b.identities[k];
  store::Sitting kept;
  bool open = db.open_for_runs(b.store, error);
  if (open && db.find(store::key_of(id), kept)) {
    board::say(shown_name(c.name) + ": graded before, taken from the store");
    return {{{}, {kept.result}, kept.result.total}, kept.text, false};
  }
  Options resumed = o;
  if (open && !resume_from(db, id, {}, resumed, error)) open = false;
  WorkerResult w = graded(c, resumed);
  // What an interrupt cut short is no result: it is graded again.
  if (pool::cancelled()) w.interrupted = true;
  ProblemResult& p = w.record.problems[0];
  if (!w.interrupted && (!open || !db.save({id, id.source, p, w.text}, error))) {
    p.failed = true;
    p.failures.push_back("cannot keep the result in the store " + b.store + ": " + error);
  }
  return w;
}

}  // namespace

namespace {

// What is printed for contestant `k`: its text (under its name when there are several), or
// that its results were lost.
std::string said_of(const Batch& b, std::size_t k, const WorkerResult* w) {
  std::string said = b.contestants.size() > 1 ? "== " + shown_name(b.contestants[k].name) + "\n" : "";
  return said + (w ? w->text : "kit: the results of " + b.contestants[k].name + " were lost\n");
}

bool load_one(const Batch& b, std::size_t k, WorkerResult& w) {
  return load_result(b.work + "/" + std::to_string(k) + "/result", w) && w.record.problems.size() == 1;
}

// Each contestant shown as soon as it and every one before it are done, in the batch's order.
struct Shown {
  const Batch& b;
  const std::function<void(const std::string&)>& show;
  std::vector<char> ended, loaded, cut;
  std::vector<WorkerResult> results;
  std::size_t next = 0;

  Shown(const Batch& batch, const std::function<void(const std::string&)>& s)
      : b(batch), show(s), ended(batch.contestants.size(), 0), loaded(ended.size(), 0), cut(ended.size(), 0),
        results(ended.size()) {}
  void worker_ended(std::size_t k) {
    ended[k] = 1;
    loaded[k] = load_one(b, k, results[k]) ? 1 : 0;
    cut[k] = loaded[k] ? results[k].interrupted : pool::cancelled();
    for (; next < ended.size() && ended[next] && !cut[next]; ++next) show(said_of(b, next, loaded[next] ? &results[next] : nullptr));
  }
  // The finished ones that waited behind one an interrupt cut short.
  void rest() {
    for (std::size_t k = next; k < ended.size(); ++k)
      if (ended[k] && loaded[k] && !cut[k]) show(said_of(b, k, &results[k]));
  }
};

}  // namespace

void grade_batch(const Batch& b, const std::function<void(const std::string&)>& show) {
  Shown shown(b, show);
  pool::run(
      b.contestants.size(), b.jobs,
      [&](std::size_t k, int slot) {
        board::own(slot);
        std::string dir = b.work + "/" + std::to_string(k);
        if (mkdir(dir.c_str(), 0711) != 0) {
          std::fprintf(stderr, "kit: cannot make %s: %s\n", dir.c_str(), std::strerror(errno));
          return 1;
        }
        Options mine = b.options;
        mine.work = dir;
        mine.identity.uid = static_cast<uid_t>(b.uid_base + slot);
        mine.identity.gid = static_cast<gid_t>(b.uid_base + slot);
        Contestant c = b.contestants[k];
        if (mine.identity.drop || mine.identity.isolate) {
          std::string copy = keep_copy(c.command[0], dir);
          if (copy.empty()) {
            std::fprintf(stderr, "kit grade: cannot copy %s\n", printable(c.command[0]).c_str());
            return 1;
          }
          c.command[0] = copy;
        }
        WorkerResult w = kept_or_graded(b, k, c, mine);
        save_result(dir + "/result", w);
        return w.interrupted ? 130 : 0;
      },
      [&](std::size_t k, int) {
        if (show) shown.worker_ended(k);
      });
  if (show && pool::cancelled()) shown.rest();
}

bool gather_batch(const Batch& b, Results& results, std::vector<std::string>& text) {
  bool ok = true;
  for (std::size_t k = 0; k < b.contestants.size(); ++k) {
    ContestantRecord c;
    c.name = b.contestants[k].name;
    WorkerResult w;
    ProblemResult pr;
    const bool loaded = load_one(b, k, w);
    if (loaded) pr = w.record.problems[0];
    else pr.failed = true;
    text.push_back(said_of(b, k, loaded ? &w : nullptr));
    pr.problem = b.options.problem->name;
    if (pr.failed) ok = false;
    c.total = pr.total;
    c.problems.push_back(pr);
    results.contestants.push_back(c);
  }
  return ok;
}

}  // namespace kit
