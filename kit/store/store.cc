#include "store/store.h"

#include "store/hash.h"

namespace kit::store {

namespace {

// FULL: each committed sitting is on the disk before the next starts, so that a power cut,
// not only a killed kit, loses nothing that was committed. It costs one flush of the log per
// graded problem, small beside compiling and running it.
const char* const setup = "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;";

const char* const schema = R"(
CREATE TABLE IF NOT EXISTS round(id INTEGER PRIMARY KEY CHECK (id = 1), command, kit_version, started,
  validated, round_key);
CREATE TABLE IF NOT EXISTS round_sandbox(pos INTEGER PRIMARY KEY, protection, held, detail);
CREATE TABLE IF NOT EXISTS round_problems(pos INTEGER PRIMARY KEY, name, tests, cpu_s, wall_s, memory_mib,
  output_mib, processes);
CREATE TABLE IF NOT EXISTS round_entries(pos INTEGER PRIMARY KEY, contestant, problem, key);
CREATE TABLE IF NOT EXISTS sittings(key PRIMARY KEY, contestant, problem, source_sha256, program_sha256,
  how, cpu_s, wall_s, memory_mib, output_mib, processes, kit_version, submitted, compile_attempted,
  compile_ok, language, compile_command, compile_output, report, total, failed, text, graded_at);
CREATE TABLE IF NOT EXISTS failures(key REFERENCES sittings(key) ON DELETE CASCADE, pos, why,
  PRIMARY KEY (key, pos));
CREATE TABLE IF NOT EXISTS runs(key REFERENCES sittings(key) ON DELETE CASCADE, test, input_sha256,
  answer_sha256, status, exit_code, signal, ended, cpu_s, wall_s, peak_kib, verdict, points, why,
  PRIMARY KEY (key, test));
)";

std::string limits_text(const LimitsRecord& l) {
  return std::to_string(l.cpu_s) + " " + std::to_string(l.wall_s) + " " + std::to_string(l.memory_mib) + " " +
         std::to_string(l.output_mib) + " " + std::to_string(l.processes);
}

// Each field by its length first: no two identities give the same string.
void field(std::string& s, const std::string& v) { s += std::to_string(v.size()) + ":" + v; }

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
    field(s, std::to_string(t.test));
    field(s, t.input);
    field(s, t.answer);
  }
  return sha256_hex(s);
}

bool Store::open(const std::string& path, bool write, std::string& error) {
  if (!db_.open(path, write, error)) return false;
  if (!write) return true;
  return db_.exec(setup, error) && db_.exec(schema, error);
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
  if (!db_.exec("DELETE FROM round; DELETE FROM round_sandbox; DELETE FROM round_problems; DELETE FROM round_entries;",
                error))
    return false;
  if (!write_header(db_, h, key) || !write_entries(db_, entries)) return error = db_.error(), false;
  return t.commit(error);
}

namespace {

bool write_sitting(Db& db, const std::string& key, const Sitting& s) {
  Statement q(db, "INSERT OR REPLACE INTO sittings VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                  "?, ?, ?)");
  const ProblemResult& p = s.result;
  const CompileRecord& c = p.compile;
  const LimitsRecord& l = s.id.limits;
  q.bind(1, key).bind(2, s.id.contestant).bind(3, s.id.problem).bind(4, s.id.source).bind(5, s.program);
  q.bind(6, s.id.how).bind(7, l.cpu_s).bind(8, l.wall_s).bind(9, static_cast<long long>(l.memory_mib));
  q.bind(10, static_cast<long long>(l.output_mib)).bind(11, static_cast<long long>(l.processes)).bind(12, s.id.kit_version);
  q.bind(13, static_cast<long long>(p.submitted)).bind(14, static_cast<long long>(c.attempted));
  q.bind(15, static_cast<long long>(c.ok)).bind(16, c.language).bind(17, c.command).bind(18, c.output);
  q.bind(19, p.report).bind(20, static_cast<long long>(p.total)).bind(21, static_cast<long long>(p.failed));
  return q.bind(22, s.text).bind(23, utc_now()).run();
}

bool write_failures(Db& db, const std::string& key, const std::vector<std::string>& failures) {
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

bool write_runs(Db& db, const std::string& key, const Sitting& s) {
  Statement q(db, "INSERT INTO runs VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  for (const TestRecord& t : s.result.tests) {
    const TestHashes* h = hashes_of(s.id, t.test);
    q.bind(1, key).bind(2, static_cast<long long>(t.test)).bind(3, h ? h->input : "").bind(4, h ? h->answer : "");
    q.bind(5, static_cast<long long>(t.status)).bind(6, t.exit_code).bind(7, t.signal).bind(8, t.ended);
    q.bind(9, t.cpu_s).bind(10, t.wall_s).bind(11, static_cast<long long>(t.peak_kib));
    q.bind(12, static_cast<long long>(t.verdict)).bind(13, static_cast<long long>(t.points));
    if (!q.bind(14, t.why).run()) return false;
    q.reset();
  }
  return true;
}

}  // namespace

bool Store::save(const Sitting& s, std::string& error) {
  const std::string key = key_of(s.id);
  Transaction t(db_);
  if (!t.ok()) return error = db_.error(), false;
  // The sitting it replaces takes its runs and failures with it (ON DELETE CASCADE).
  Statement gone(db_, "DELETE FROM sittings WHERE key = ?");
  if (!gone.bind(1, key).run() || !write_sitting(db_, key, s) || !write_failures(db_, key, s.result.failures) ||
      !write_runs(db_, key, s))
    return error = db_.error(), false;
  return t.commit(error);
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

void read_run_row(const Statement& q, Sitting& s) {
  TestRecord t;
  t.test = static_cast<int>(q.integer(0));
  s.id.tests.push_back({t.test, q.text(1), q.text(2)});
  t.status = static_cast<Ended>(q.integer(3));
  t.exit_code = q.maybe(4);
  t.signal = q.maybe(5);
  t.ended = q.text(6);
  t.cpu_s = q.real(7);
  t.wall_s = q.real(8);
  t.peak_kib = static_cast<long>(q.integer(9));
  t.verdict = static_cast<grader::Verdict>(q.integer(10));
  t.points = static_cast<int>(q.integer(11));
  t.why = q.text(12);
  s.result.tests.push_back(t);
}

}  // namespace

bool Store::load_sitting(const std::string& key, Sitting& s) {
  Statement q(db_, "SELECT contestant, problem, source_sha256, program_sha256, how, cpu_s, wall_s, memory_mib, "
                   "output_mib, processes, kit_version, submitted, compile_attempted, compile_ok, language, "
                   "compile_command, compile_output, report, total, failed, text FROM sittings WHERE key = ?");
  if (!q.bind(1, key).row()) return false;
  s = Sitting{};
  read_sitting_row(q, s);
  Statement f(db_, "SELECT why FROM failures WHERE key = ? ORDER BY pos");
  for (f.bind(1, key); f.row();) s.result.failures.push_back(f.text(0));
  Statement r(db_, "SELECT test, input_sha256, answer_sha256, status, exit_code, signal, ended, cpu_s, wall_s, "
                   "peak_kib, verdict, points, why FROM runs WHERE key = ? ORDER BY rowid");
  for (r.bind(1, key); r.row();) read_run_row(r, s);
  return true;
}

bool Store::find(const std::string& key, Sitting& s) { return load_sitting(key, s) && !s.result.failed; }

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

int Store::finished(int* expected) {
  Statement n(db_, "SELECT count(*), count(s.key) FROM round_entries e LEFT JOIN sittings s ON s.key = e.key");
  if (!n.row()) return 0;
  if (expected) *expected = static_cast<int>(n.integer(0));
  return static_cast<int>(n.integer(1));
}

}  // namespace kit::store
