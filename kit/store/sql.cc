/*
 * Wraps one SQLite connection and its prepared statements, turning result codes into bools. A
 * statement is prepared on an open connection, bound, then stepped with row() or run(); reset()
 * readies it for another round of values. A failed prepare or bind is remembered in the statement,
 * so a chain of binds needs one check, at the step.
 */
#include "store/sql.h"

namespace kit::store {

Db::~Db() { sqlite3_close_v2(db_); }

bool Db::open(const std::string& path, bool create, std::string& error) {
  const int flags = create ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
  // NOMUTEX leaves out SQLite's own locking of the connection, so two threads must not use it at
  // once.
  if (sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
    // The workers of a round write one at a time; each waits its turn this long.
    sqlite3_busy_timeout(db_, 60000);
    return true;
  }
  // SQLite usually hands back a handle even when opening fails: it carries the message, and the
  // destructor still closes it.
  error = db_ ? sqlite3_errmsg(db_) : "out of memory";
  return false;
}

bool Db::keep_log_on_close(std::string& error) {
  if (sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr) == SQLITE_OK) return true;
  error = sqlite3_errmsg(db_);
  return false;
}

bool Db::exec(const std::string& sql, std::string& error) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
  error = message ? message : sqlite3_errmsg(db_);
  sqlite3_free(message);
  return false;
}

std::string Db::error() const { return db_ ? sqlite3_errmsg(db_) : "not open"; }

Statement::Statement(const Db& db, const char* sql) {
  if (sqlite3_prepare_v2(db.get(), sql, -1, &st_, nullptr) != SQLITE_OK) st_ = nullptr;
}

Statement::~Statement() { sqlite3_finalize(st_); }

// Strings go in as text of their length and come back as its bytes, so that a contestant's
// bytes come back as they were, NUL and all, and SQL compares them as text.
Statement& Statement::bind(int k, const std::string& v) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary string may die before the step.
  if (st_ && sqlite3_bind_text(st_, k, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) != SQLITE_OK)
    failed_ = true;
  return *this;
}

Statement& Statement::blob(int k, const std::string& v) {
  if (st_ && sqlite3_bind_blob(st_, k, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) != SQLITE_OK)
    failed_ = true;
  return *this;
}

Statement& Statement::bind(int k, long long v) {
  if (st_ && sqlite3_bind_int64(st_, k, v) != SQLITE_OK) failed_ = true;
  return *this;
}

Statement& Statement::bind(int k, double v) {
  if (st_ && sqlite3_bind_double(st_, k, v) != SQLITE_OK) failed_ = true;
  return *this;
}

Statement& Statement::bind(int k, const std::optional<int>& v) {
  if (st_ && (v ? sqlite3_bind_int64(st_, k, *v) : sqlite3_bind_null(st_, k)) != SQLITE_OK) failed_ = true;
  return *this;
}

// False means the end of the rows or a failure alike.
bool Statement::row() { return st_ && !failed_ && sqlite3_step(st_) == SQLITE_ROW; }

bool Statement::run() {
  if (!st_ || failed_) return false;
  int rc = sqlite3_step(st_);
  while (rc == SQLITE_ROW) rc = sqlite3_step(st_);
  return rc == SQLITE_DONE;
}

// Clearing turns every parameter to NULL, so each value must be bound again before the next step.
void Statement::reset() {
  if (!st_) return;
  sqlite3_reset(st_);
  sqlite3_clear_bindings(st_);
  failed_ = false;
}

std::string Statement::text(int k) const {
  // A NULL column and an empty one both give a null pointer or no bytes, hence an empty string.
  const void* p = sqlite3_column_blob(st_, k);
  return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(st_, k)))
           : std::string();
}

long long Statement::integer(int k) const { return sqlite3_column_int64(st_, k); }

double Statement::real(int k) const { return sqlite3_column_double(st_, k); }

std::optional<int> Statement::maybe(int k) const {
  // The type is checked first because SQLite reads NULL as the integer 0.
  if (sqlite3_column_type(st_, k) == SQLITE_NULL) return std::nullopt;
  return static_cast<int>(sqlite3_column_int64(st_, k));
}

}  // namespace kit::store
