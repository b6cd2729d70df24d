// The rows of an SQL query on a results store, for the tests that look into one.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace store_query {

using Rows = std::vector<std::vector<std::string>>;

// The rows of `sql` on the database at `path`, each column as text ("NULL" for none); a
// store that cannot be opened or read fails the test.
inline Rows query(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  Rows rows;
  // Opened as the kit opens it, for writing: a store left by a killed kit may need its log
  // recovered first, which a read-only connection refuses ("attempt to write a readonly
  // database"). Nothing of the rows is changed.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(db);
    sqlite3_close(db);
    return rows;
  }
  sqlite3_busy_timeout(db, 10000);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    rows.emplace_back();
    for (int k = 0; k < sqlite3_column_count(st); ++k) {
      const unsigned char* v = sqlite3_column_text(st, k);
      rows.back().push_back(v ? reinterpret_cast<const char*>(v) : "NULL");
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

}  // namespace store_query
