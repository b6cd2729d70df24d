// A thin hold on SQLite's C API: one connection, and statements that bind and read by column.
// Every call that can fail says so by its return; the text of the last error is the
// connection's.
#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>

namespace kit::store {

class Statement;

class Db {
 public:
  Db() = default;
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  // Opens (or, with `create`, makes) the database at `path`; false, with `error`, when it cannot.
  bool open(const std::string& path, bool create, std::string& error);
  // The connection's close leaves the log (the WAL) for another connection to fold into the
  // database, instead of folding it, with its flushes, itself.
  bool keep_log_on_close(std::string& error);
  // Runs statements that take no values; false, with `error`, when one fails.
  bool exec(const std::string& sql, std::string& error);
  std::string error() const;
  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

class Statement {
 public:
  Statement(const Db& db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool ok() const { return st_ != nullptr; }
  // Values by their place, from 1.
  Statement& bind(int k, const std::string& v);
  Statement& bind(int k, long long v);
  Statement& bind(int k, double v);
  Statement& bind(int k, const std::optional<int>& v);
  // Bytes that are no text (a program's output), kept as a BLOB.
  Statement& blob(int k, const std::string& v);
  // One step: true while it yields a row.
  bool row();
  // Runs it to its end; false when it failed.
  bool run();
  void reset();
  // Columns by their place, from 0.
  std::string text(int k) const;
  long long integer(int k) const;
  double real(int k) const;
  std::optional<int> maybe(int k) const;

 private:
  sqlite3_stmt* st_ = nullptr;
  bool failed_ = false;
};

}  // namespace kit::store
