#include "store/store.h"

#include "store/hash.h"

namespace kit::store {

namespace {

// Every commit goes to the log (the WAL) at once, so that a killed kit loses nothing that was
// committed. The log reaches the disk with a flushed commit (FULL), which keeps everything
// written to the log before it too: a run's or a graded problem's commit is one where the
// connection's last flush is flush_every old, and the round's end folds the log into the
// database, flushed. A power cut thus loses at most that much of a round's runs, which the
// same command run again grades anew, and never the store itself: the log's frames are
// checked when it is read back. The level comes first: the switch
// to the log is itself a write, which for a new store (made by a round's set-up alone) needs
// no flush of its own.
const char* const setup = "PRAGMA synchronous=NORMAL; PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;";
const char* const setup_at_once =
    "PRAGMA synchronous=OFF; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;";

const char* const schema = R"(
CREATE TABLE IF NOT EXISTS round(id INTEGER PRIMARY KEY CHECK (id = 1), command, kit_version, started,
  validated, round_key);
CREATE TABLE IF NOT EXISTS round_sandbox(pos INTEGER PRIMARY KEY, protection, held, detail);
CREATE TABLE IF NOT EXISTS round_problems(pos INTEGER PRIMARY KEY, name, tests, cpu_s, wall_s, memory_mib,
  output_mib, processes);
CREATE TABLE IF NOT EXISTS round_entries(pos INTEGER PRIMARY KEY, contestant, problem, key);
CREATE TABLE IF NOT EXISTS sittings(key PRIMARY KEY, contestant, problem, source_sha256, program_sha256,
  how, cpu_s, wall_s, memory_mib, output_mib, processes, kit_version, submitted, compile_attempted,
  compile_ok, language, compile_command, compile_output, report, total, failed, text, graded_at,
  finished DEFAULT 0);
CREATE TABLE IF NOT EXISTS failures(key REFERENCES sittings(key) ON DELETE CASCADE, pos, why,
  PRIMARY KEY (key, pos));
CREATE TABLE IF NOT EXISTS runs(key REFERENCES sittings(key) ON DELETE CASCADE, test, run_key, input_sha256,
  answer_sha256, status, exit_code, signal, ended, cpu_s, wall_s, peak_kib, verdict, points, why, text, score,
  output BLOB, output_size, output_sha256, graded_at, PRIMARY KEY (key, test));
CREATE INDEX IF NOT EXISTS runs_by_run_key ON runs(run_key);
CREATE TABLE IF NOT EXISTS history(key, test, run_key, input_sha256, answer_sha256, status, exit_code, signal,
  ended, cpu_s, wall_s, peak_kib, verdict, points, why, text, score, output BLOB, output_size, output_sha256,
  graded_at, replaced_at);
CREATE TABLE IF NOT EXISTS test_files(sha256 PRIMARY KEY, name, size, head BLOB);
-- Every verdict a contestant's test ever had in this store, the one in force and those replaced.
CREATE VIEW IF NOT EXISTS run_history AS
  SELECT s.contestant, s.problem, r.test, r.verdict, r.points, r.why, r.answer_sha256, r.graded_at,
         NULL AS replaced_at, r.key FROM runs r JOIN sittings s USING (key)
  UNION ALL
  SELECT s.contestant, s.problem, h.test, h.verdict, h.points, h.why, h.answer_sha256, h.graded_at,
         h.replaced_at, h.key FROM history h JOIN sittings s USING (key);
PRAGMA user_version = 2;
)";

// The round's title and the contestants file's people: tables of their own, made in a store of
// the form above where it lacks them, so that a store made before them is read and written
// as it was.
const char* const round_names = R"(
CREATE TABLE IF NOT EXISTS round_title(id INTEGER PRIMARY KEY CHECK (id = 1), title);
CREATE TABLE IF NOT EXISTS round_people(pos INTEGER PRIMARY KEY, folder, name, school);
)";

// The columns of a run, in the order of the runs table after its key and test.
const char* const run_columns = "run_key, input_sha256, answer_sha256, status, exit_code, signal, ended, cpu_s, "
                                "wall_s, peak_kib, verdict, points, why, text, score, output, output_size, "
                                "output_sha256, graded_at";

std::string limits_text(const LimitsRecord& l) {
  return std::to_string(l.cpu_s) + " " + std::to_string(l.wall_s) + " " + std::to_string(l.memory_mib) + " " +
         std::to_string(l.output_mib) + " " + std::to_string(l.processes);
}

// Each field by its length first: no two identities give the same string.
void field(std::string& s, const std::string& v) { s += std::to_string(v.size()) + ":" + v; }

// While one lives, `on`, the connection's commits are flushed to the disk, each with all that
// the log held before it.
class Flushed {
 public:
  Flushed(Db& db, bool on) : db_(db), on_(on) {
    std::string ignored;
    if (on_) db_.exec("PRAGMA synchronous=FULL", ignored);
  }
  ~Flushed() {
    std::string ignored;
    if (on_) db_.exec("PRAGMA synchronous=NORMAL", ignored);
  }
  Flushed(const Flushed&) = delete;
  Flushed& operator=(const Flushed&) = delete;

 private:
  Db& db_;
  bool on_;
};

// A transaction that is rolled back unless committed.
class Transaction {
 public:
  explicit Transaction(Db& db) : db_(db) {
    std::string ignored;
    open_ = db_.exec("BEGIN IMMEDIATE", ignored);
  }
  ~Transaction() {
    std::string ignored;
    if (open_) db_.exec("ROLLBACK", ignored);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  bool ok() const { return open_; }
  bool commit(std::string& error) {
    open_ = false;
    return db_.exec("COMMIT", error);
  }

 private:
  Db& db_;
  bool open_ = false;
};

std::string round_key(const Results& header, const std::vector<Entry>& entries) {
  std::string s;
  field(s, header.command);
  for (const Entry& e : entries) field(s, e.key);
  return sha256_hex(s);
}

}  // namespace

std::string key_of(const RunIdentity& id) {
  std::string s;
  for (const std::string* v : {&id.contestant, &id.problem, &id.source, &id.how, &id.kit_version}) field(s, *v);
  field(s, limits_text(id.limits));
  for (const TestHashes& t : id.tests) {
    field(s, t.name.empty() ? std::to_string(t.test) : t.name);
    field(s, t.input);
    field(s, t.answer);
  }
  return sha256_hex(s);
}

bool Store::open(const std::string& path, bool write, std::string& error) { return open_with(path, write, setup, error); }

bool Store::open_for_set_up(const std::string& path, std::string& error) {
  return open_with(path, true, setup_at_once, error) && db_.keep_log_on_close(error);
}

bool Store::open_for_runs(const std::string& path, std::string& error) {
  return open_with(path, true, setup, error) && db_.keep_log_on_close(error);
}

bool Store::open_with(const std::string& path, bool write, const char* pragmas, std::string& error) {
  if (!db_.open(path, write, error)) return false;
  if (!write) return true;
  long long version = 0, tables = 0;
  {
    // Read, then let go, before anything is written: a read held open while writing waits
    // for no other writer, it fails at once.
    Statement v(db_, "SELECT (SELECT user_version FROM pragma_user_version), "
                     "(SELECT count(*) FROM sqlite_master WHERE name = 'sittings')");
    if (v.row()) version = v.integer(0), tables = v.integer(1);
  }
  // A store that an earlier kit made, of one transaction a problem, is not this kit's form:
  // said, and left as it is.
  if (version != 2 && tables != 0)
    return error = "made by an earlier kit in another form: move it aside and grade the round anew", false;
  if (!db_.exec(pragmas, error)) return false;
  if (version == 2) return db_.exec(round_names, error);
  // The tables and the form's number in one transaction: a kit killed while it makes them
  // leaves no half-made store that the next would take for another form.
  Transaction t(db_);
  if (!t.ok() || !db_.exec(schema, error) || !db_.exec(round_names, error))
    return error.empty() ? (error = db_.error(), false) : false;
  return t.commit(error);
}

namespace {

bool same_round(Db& db, const std::string& key, std::string& started) {
  Statement q(db, "SELECT round_key, started FROM round WHERE id = 1");
  if (!q.row() || q.text(0) != key) return false;
  started = q.text(1);
  return true;
}

bool write_header(Db& db, const Results& h, const std::string& key) {
  Statement q(db, "INSERT OR REPLACE INTO round VALUES (1, ?, ?, ?, ?, ?)");
  q.bind(1, h.command).bind(2, h.kit_version).bind(3, h.started).bind(4, static_cast<long long>(h.validated)).bind(5, key);
  if (!q.run()) return false;
  Statement s(db, "INSERT INTO round_sandbox VALUES (?, ?, ?, ?)");
  for (std::size_t k = 0; k < h.sandbox.size(); ++k, s.reset()) {
    s.bind(1, static_cast<long long>(k)).bind(2, h.sandbox[k].name).bind(3, static_cast<long long>(h.sandbox[k].held));
    if (!s.bind(4, h.sandbox[k].detail).run()) return false;
  }
  Statement p(db, "INSERT INTO round_problems VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  for (std::size_t k = 0; k < h.problems.size(); ++k, p.reset()) {
    const ProblemInfo& i = h.problems[k];
    p.bind(1, static_cast<long long>(k)).bind(2, i.name).bind(3, static_cast<long long>(i.tests));
    p.bind(4, i.limits.cpu_s).bind(5, i.limits.wall_s).bind(6, static_cast<long long>(i.limits.memory_mib));
    if (!p.bind(7, static_cast<long long>(i.limits.output_mib)).bind(8, static_cast<long long>(i.limits.processes)).run())
      return false;
  }
  return true;
}

bool write_names(Db& db, const Results& h) {
  Statement t(db, "INSERT INTO round_title VALUES (1, ?)");
  if (!h.title.empty() && !t.bind(1, h.title).run()) return false;
  Statement p(db, "INSERT INTO round_people VALUES (?, ?, ?, ?)");
  for (std::size_t k = 0; k < h.people.size(); ++k, p.reset())
    if (!p.bind(1, static_cast<long long>(k)).bind(2, h.people[k].folder).bind(3, h.people[k].name)
             .bind(4, h.people[k].school).run())
      return false;
  return true;
}

bool write_entries(Db& db, const std::vector<Entry>& entries) {
  Statement e(db, "INSERT INTO round_entries VALUES (?, ?, ?, ?)");
  for (std::size_t k = 0; k < entries.size(); ++k, e.reset())
    if (!e.bind(1, static_cast<long long>(k)).bind(2, entries[k].contestant).bind(3, entries[k].problem)
             .bind(4, entries[k].key).run())
      return false;
  return true;
}

}  // namespace

bool Store::begin_round(const Results& header, const std::vector<Entry>& entries, std::string& error) {
  Transaction t(db_);
  if (!t.ok()) return error = db_.error(), false;
  const std::string key = round_key(header, entries);
  Results h = header;
  same_round(db_, key, h.started);
  if (!db_.exec("DELETE FROM round; DELETE FROM round_sandbox; DELETE FROM round_problems; DELETE FROM round_entries; "
                "DELETE FROM round_title; DELETE FROM round_people;",
                error))
    return false;
  if (!write_header(db_, h, key) || !write_names(db_, h) || !write_entries(db_, entries))
    return error = db_.error(), false;
  return t.commit(error);
}

namespace {

bool insert_sitting(Db& db, const std::string& key, const RunIdentity& id) {
  Statement q(db, "INSERT OR IGNORE INTO sittings (key, contestant, problem, source_sha256, how, cpu_s, wall_s, "
                  "memory_mib, output_mib, processes, kit_version, graded_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                  "?, ?)");
  const LimitsRecord& l = id.limits;
  q.bind(1, key).bind(2, id.contestant).bind(3, id.problem).bind(4, id.source).bind(5, id.how);
  q.bind(6, l.cpu_s).bind(7, l.wall_s).bind(8, static_cast<long long>(l.memory_mib));
  q.bind(9, static_cast<long long>(l.output_mib)).bind(10, static_cast<long long>(l.processes));
  if (!q.bind(11, id.kit_version).bind(12, utc_now()).run()) return false;
  Statement again(db, "UPDATE sittings SET finished = 0 WHERE key = ?");
  return again.bind(1, key).run();
}

bool finish_sitting(Db& db, const std::string& key, const Sitting& s) {
  Statement q(db, "UPDATE sittings SET program_sha256 = ?, submitted = ?, compile_attempted = ?, compile_ok = ?, "
                  "language = ?, compile_command = ?, compile_output = ?, report = ?, total = ?, failed = ?, "
                  "text = ?, graded_at = ?, finished = 1 WHERE key = ?");
  const ProblemResult& p = s.result;
  const CompileRecord& c = p.compile;
  q.bind(1, s.program).bind(2, static_cast<long long>(p.submitted)).bind(3, static_cast<long long>(c.attempted));
  q.bind(4, static_cast<long long>(c.ok)).bind(5, c.language).bind(6, c.command).bind(7, c.output);
  q.bind(8, p.report).bind(9, static_cast<long long>(p.total)).bind(10, static_cast<long long>(p.failed));
  return q.bind(11, s.text).bind(12, utc_now()).bind(13, key).run();
}

bool write_failures(Db& db, const std::string& key, const std::vector<std::string>& failures) {
  Statement gone(db, "DELETE FROM failures WHERE key = ?");
  if (!gone.bind(1, key).run()) return false;
  Statement q(db, "INSERT INTO failures VALUES (?, ?, ?)");
  for (std::size_t k = 0; k < failures.size(); ++k, q.reset())
    if (!q.bind(1, key).bind(2, static_cast<long long>(k)).bind(3, failures[k]).run()) return false;
  return true;
}

// The hashes of test `n`, as the identity has them.
const TestHashes* hashes_of(const RunIdentity& id, int n) {
  for (const TestHashes& t : id.tests)
    if (t.test == n) return &t;
  return nullptr;
}

// The run of `test` under `key`, when there is one, moves to the history table.
bool to_history(Db& db, const std::string& key, int test) {
  const std::string columns = std::string("key, test, ") + run_columns;
  const std::string sql = "INSERT INTO history (" + columns + ", replaced_at) SELECT " + columns +
                          ", ? FROM runs WHERE key = ? AND test = ?";
  Statement keep(db, sql.c_str());
  if (!keep.bind(1, utc_now()).bind(2, key).bind(3, static_cast<long long>(test)).run()) return false;
  Statement gone(db, "DELETE FROM runs WHERE key = ? AND test = ?");
  return gone.bind(1, key).bind(2, static_cast<long long>(test)).run();
}

// `missing_only`: only when the sitting has no run of that test yet.
bool write_run(Db& db, const std::string& key, const RunIdentity& id, const Run& r, bool missing_only = false) {
  const std::string sql = std::string(missing_only ? "INSERT OR IGNORE" : "INSERT") + " INTO runs (key, test, " + run_columns +
                          ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
  Statement q(db, sql.c_str());
  const TestRecord& t = r.record;
  const TestHashes* h = hashes_of(id, t.test);
  q.bind(1, key).bind(2, static_cast<long long>(t.test)).bind(3, h ? run_key_of(id, *h) : "");
  q.bind(4, h ? h->input : "").bind(5, h ? h->answer : "");
  q.bind(6, static_cast<long long>(t.status)).bind(7, t.exit_code).bind(8, t.signal).bind(9, t.ended);
  q.bind(10, t.cpu_s).bind(11, t.wall_s).bind(12, static_cast<long long>(t.peak_kib));
  q.bind(13, static_cast<long long>(t.verdict)).bind(14, static_cast<long long>(t.points)).bind(15, t.why);
  q.bind(16, r.text).bind(17, r.score).blob(18, r.output).bind(19, r.output_size).bind(20, r.output_sha256);
  return q.bind(21, utc_now()).run();
}

// The runs under `key` whose test the record no longer has go to the history table, and
// those it has that are not there yet are written.
bool drop_stale_runs(Db& db, const std::string& key, const RunIdentity& id, const ProblemResult& p) {
  std::vector<int> stale;
  Statement q(db, "SELECT test FROM runs WHERE key = ?");
  for (q.bind(1, key); q.row();) {
    const int test = static_cast<int>(q.integer(0));
    bool kept = false;
    for (const TestRecord& t : p.tests) kept = kept || t.test == test;
    if (!kept) stale.push_back(test);
  }
  for (int test : stale)
    if (!to_history(db, key, test)) return false;
  // A run that was not kept as it was graded (a grading without the store's hook) is kept now,
  // with its record alone.
  for (const TestRecord& t : p.tests) {
    Run r;
    r.record = t;
    if (!write_run(db, key, id, r, true)) return false;
  }
  return true;
}

}  // namespace

std::string run_key_of(const RunIdentity& id, const TestHashes& test) {
  RunIdentity one = id;
  one.tests = {test};
  return key_of(one);
}

bool Store::keep_test_files(const std::vector<TestFile>& files, std::string& error) {
  Transaction t(db_);
  if (!t.ok()) return error = db_.error(), false;
  Statement q(db_, "INSERT OR IGNORE INTO test_files VALUES (?, ?, ?, ?)");
  for (const TestFile& f : files) {
    if (!q.bind(1, f.sha256).bind(2, f.name).bind(3, f.size).blob(4, f.head).run()) return error = db_.error(), false;
    q.reset();
  }
  return t.commit(error);
}

bool Store::start(const RunIdentity& id, const CompileRecord& compile, const std::string& program,
                  std::string& error) {
  const std::string key = key_of(id);
  Transaction t(db_);
  if (!t.ok() || !insert_sitting(db_, key, id)) return error = db_.error(), false;
  Statement q(db_, "UPDATE sittings SET program_sha256 = ?, compile_attempted = ?, compile_ok = ?, language = ?, "
                   "compile_command = ?, compile_output = ? WHERE key = ?");
  q.bind(1, program).bind(2, static_cast<long long>(compile.attempted)).bind(3, static_cast<long long>(compile.ok));
  if (!q.bind(4, compile.language).bind(5, compile.command).bind(6, compile.output).bind(7, key).run())
    return error = db_.error(), false;
  return t.commit(error);
}

bool Store::compiled(const RunIdentity& id, CompileRecord& compile, std::string& program) {
  Statement q(db_, "SELECT compile_attempted, compile_ok, language, compile_command, compile_output, program_sha256 "
                   "FROM sittings WHERE contestant = ? AND problem = ? AND source_sha256 = ? AND how = ? AND "
                   "kit_version = ? AND compile_attempted = 1 AND compile_ok = 1 ORDER BY graded_at DESC LIMIT 1");
  q.bind(1, id.contestant).bind(2, id.problem).bind(3, id.source).bind(4, id.how).bind(5, id.kit_version);
  if (!q.row()) return false;
  compile = {true, true, q.text(2), q.text(3), q.text(4)};
  program = q.text(5);
  return true;
}

bool Store::save_run(const RunIdentity& id, const Run& r, std::string& error) {
  const std::string key = key_of(id);
  const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  const bool flush = now - flushed_ >= flush_every;
  Flushed flushed(db_, flush);
  Transaction t(db_);
  if (!t.ok() || !to_history(db_, key, r.record.test) || !write_run(db_, key, id, r)) return error = db_.error(), false;
  if (!t.commit(error)) return false;
  if (flush) flushed_ = now;
  return true;
}

bool Store::save(const Sitting& s, std::string& error) {
  const std::string key = key_of(s.id);
  const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  const bool flush = now - flushed_ >= flush_every;
  Flushed flushed(db_, flush);
  Transaction t(db_);
  if (!t.ok()) return error = db_.error(), false;
  if (!insert_sitting(db_, key, s.id) || !finish_sitting(db_, key, s) || !write_failures(db_, key, s.result.failures) ||
      !drop_stale_runs(db_, key, s.id, s.result))
    return error = db_.error(), false;
  if (!t.commit(error)) return false;
  if (flush) flushed_ = now;
  return true;
}

namespace {

void read_sitting_row(const Statement& q, Sitting& s) {
  s.id.contestant = q.text(0);
  s.id.problem = q.text(1);
  s.id.source = q.text(2);
  s.program = q.text(3);
  s.id.how = q.text(4);
  s.id.limits = {q.real(5), q.real(6), static_cast<long>(q.integer(7)), static_cast<long>(q.integer(8)),
                 static_cast<int>(q.integer(9))};
  s.id.kit_version = q.text(10);
  ProblemResult& p = s.result;
  p.problem = s.id.problem;
  p.submitted = q.integer(11) != 0;
  p.compile = {q.integer(12) != 0, q.integer(13) != 0, q.text(14), q.text(15), q.text(16)};
  p.report = q.text(17);
  p.total = static_cast<int>(q.integer(18));
  p.failed = q.integer(19) != 0;
  s.text = q.text(20);
}

// A run's columns from `at` on, in the order of run_columns after its run key and hashes.
void read_run(const Statement& q, int at, Run& r) {
  TestRecord& t = r.record;
  t.status = static_cast<Ended>(q.integer(at));
  t.exit_code = q.maybe(at + 1);
  t.signal = q.maybe(at + 2);
  t.ended = q.text(at + 3);
  t.cpu_s = q.real(at + 4);
  t.wall_s = q.real(at + 5);
  t.peak_kib = static_cast<long>(q.integer(at + 6));
  t.verdict = static_cast<grader::Verdict>(q.integer(at + 7));
  t.points = static_cast<int>(q.integer(at + 8));
  t.why = q.text(at + 9);
  r.text = q.text(at + 10);
  r.score = q.text(at + 11);
  r.output = q.text(at + 12);
  r.output_size = q.integer(at + 13);
  r.output_sha256 = q.text(at + 14);
}

}  // namespace

bool Store::load_sitting(const std::string& key, Sitting& s) {
  Statement q(db_, "SELECT contestant, problem, source_sha256, program_sha256, how, cpu_s, wall_s, memory_mib, "
                   "output_mib, processes, kit_version, submitted, compile_attempted, compile_ok, language, "
                   "compile_command, compile_output, report, total, failed, text FROM sittings WHERE key = ? AND "
                   "finished = 1");
  if (!q.bind(1, key).row()) return false;
  s = Sitting{};
  read_sitting_row(q, s);
  Statement f(db_, "SELECT why FROM failures WHERE key = ? ORDER BY pos");
  for (f.bind(1, key); f.row();) s.result.failures.push_back(f.text(0));
  Statement r(db_, "SELECT test, input_sha256, answer_sha256, status, exit_code, signal, ended, cpu_s, wall_s, "
                   "peak_kib, verdict, points, why, text, score, output, output_size, output_sha256 FROM runs "
                   "WHERE key = ? ORDER BY test");
  for (r.bind(1, key); r.row();) {
    Run run;
    run.record.test = static_cast<int>(r.integer(0));
    s.id.tests.push_back({run.record.test, r.text(1), r.text(2)});
    read_run(r, 3, run);
    // The page shows the first bytes of each output: the record carries no more of them.
    run.record.output = run.output.substr(0, output_shown_bytes);
    run.record.output_size = run.output_size;
    s.result.tests.push_back(run.record);
  }
  return true;
}

bool Store::find(const std::string& key, Sitting& s) { return load_sitting(key, s) && !s.result.failed; }

bool Store::take_run(const RunIdentity& id, const TestHashes& test, Run& r) {
  const std::string key = key_of(id);
  const std::string run_key = run_key_of(id, test);
  std::string from;
  {
    // The run kept for this very sitting first, then the latest of another; read and let go
    // before it is copied (a read held open into a write fails at once on another's write).
    Statement q(db_, "SELECT key, status, exit_code, signal, ended, cpu_s, wall_s, peak_kib, verdict, points, why, "
                     "text, score, output, output_size, output_sha256 FROM runs WHERE run_key = ? AND verdict != ? "
                     "ORDER BY key = ? DESC, graded_at DESC LIMIT 1");
    q.bind(1, run_key).bind(2, static_cast<long long>(grader::Verdict::kit_failure)).bind(3, key);
    if (!q.row()) return false;
    r = Run{};
    r.record.test = test.test;
    read_run(q, 1, r);
    from = q.text(0);
  }
  if (from == key) return true;
  std::string error;
  Transaction t(db_);
  return t.ok() && to_history(db_, key, test.test) && write_run(db_, key, id, r) && t.commit(error);
}

namespace {

bool read_test_file(Db& db, const std::string& sha256, TestFile& f) {
  Statement q(db, "SELECT name, size, head FROM test_files WHERE sha256 = ?");
  if (!q.bind(1, sha256).row()) return false;
  f = {sha256, q.text(0), q.integer(1), q.text(2)};
  return true;
}

}  // namespace

bool Store::find_run(const std::string& contestant, const std::string& problem, int test, Run& r, TestFile& input,
                     TestFile& answer, std::string& error) {
  Statement q(db_, "SELECT r.input_sha256, r.answer_sha256, r.status, r.exit_code, r.signal, r.ended, r.cpu_s, "
                   "r.wall_s, r.peak_kib, r.verdict, r.points, r.why, r.text, r.score, r.output, r.output_size, "
                   "r.output_sha256 FROM round_entries e JOIN sittings s USING (key) JOIN runs r USING (key) "
                   "WHERE e.contestant = ? AND e.problem = ? AND r.test = ? AND s.finished = 1");
  if (!q.bind(1, contestant).bind(2, problem).bind(3, static_cast<long long>(test)).row())
    return error = "no run of " + contestant + " on " + problem + " test " + std::to_string(test) + " in this round",
           false;
  r = Run{};
  r.record.test = test;
  read_run(q, 2, r);
  if (!read_test_file(db_, q.text(0), input)) input = {q.text(0), "", -1, ""};
  if (!read_test_file(db_, q.text(1), answer)) answer = {q.text(1), "", -1, ""};
  return true;
}

namespace {

// A contestant of whom nothing is graded yet is not in the record: the round has not come
// to them.
void drop_ungraded(Results& r, std::vector<std::string>* texts) {
  std::size_t kept = 0;
  for (std::size_t k = 0; k < r.contestants.size(); ++k) {
    if (r.contestants[k].problems.empty()) continue;
    if (kept != k) {
      r.contestants[kept] = std::move(r.contestants[k]);
      if (texts) (*texts)[kept] = std::move((*texts)[k]);
    }
    ++kept;
  }
  r.contestants.resize(kept);
  if (texts) texts->resize(kept);
}

}  // namespace

bool Store::load_header(Results& r, std::string& error) {
  Statement q(db_, "SELECT command, kit_version, started, validated FROM round WHERE id = 1");
  if (!q.row()) return error = "no round in the store", false;
  r.command = q.text(0);
  r.kit_version = q.text(1);
  r.started = q.text(2);
  r.validated = q.integer(3) != 0;
  Statement s(db_, "SELECT protection, held, detail FROM round_sandbox ORDER BY pos");
  // The kit's policy needs the protection's id; a rendered record shows its name alone.
  while (s.row()) r.sandbox.push_back({Protection::namespaces, s.text(0), s.integer(1) != 0, s.text(2)});
  Statement p(db_, "SELECT name, tests, cpu_s, wall_s, memory_mib, output_mib, processes FROM round_problems ORDER BY pos");
  while (p.row())
    r.problems.push_back({p.text(0), static_cast<int>(p.integer(1)),
                          {p.real(2), p.real(3), static_cast<long>(p.integer(4)), static_cast<long>(p.integer(5)),
                           static_cast<int>(p.integer(6))}});
  // A store made before the title and the people has neither table: none of them then.
  Statement t(db_, "SELECT title FROM round_title WHERE id = 1");
  if (t.ok() && t.row()) r.title = t.text(0);
  Statement people(db_, "SELECT folder, name, school FROM round_people ORDER BY pos");
  while (people.ok() && people.row()) r.people.push_back({people.text(0), people.text(1), people.text(2)});
  return true;
}

bool Store::load(Results& r, std::vector<std::string>* texts, std::string& error) {
  r = Results{};
  // One read transaction: a round that is still being written is seen as of one moment.
  if (!db_.exec("BEGIN", error)) return false;
  bool ok = load_header(r, error);
  Statement e(db_, "SELECT contestant, key FROM round_entries ORDER BY pos");
  while (ok && e.row()) {
    if (r.contestants.empty() || r.contestants.back().name != e.text(0)) {
      r.contestants.push_back({e.text(0), {}, 0});
      if (texts) texts->emplace_back();
    }
    Sitting s;
    if (!load_sitting(e.text(1), s)) continue;
    r.contestants.back().total += s.result.total;
    r.contestants.back().problems.push_back(s.result);
    if (texts) texts->back() += s.text;
  }
  std::string ignored;
  db_.exec("COMMIT", ignored);
  drop_ungraded(r, texts);
  return ok;
}

std::vector<std::string> Store::contestants() {
  std::vector<std::string> names;
  Statement q(db_, "SELECT contestant FROM round_entries GROUP BY contestant ORDER BY min(pos)");
  while (q.row()) names.push_back(q.text(0));
  return names;
}

int Store::finished(int* expected) {
  Statement n(db_, "SELECT count(*), count(s.key) FROM round_entries e LEFT JOIN sittings s ON s.key = e.key AND s.finished = 1");
  if (!n.row()) return 0;
  if (expected) *expected = static_cast<int>(n.integer(0));
  return static_cast<int>(n.integer(1));
}

}  // namespace kit::store
