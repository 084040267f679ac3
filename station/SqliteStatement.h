/*
 * Wraps a single SQLite statement from compiling to finalizing. The constructor prepares the SQL,
 * chained Bind calls fill its placeholders from left to right, Step runs it or moves on a row, and
 * Text and Int read the row Step stopped at. Errors in preparing, binding or stepping leave as
 * exceptions through the store's Fail.
 */
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "station/SqliteStore.h"

namespace pst::station {

// One prepared statement, its parameters bound in order.
class SqliteStore::Statement {
public:
    Statement(SqliteStore& store, const char* sql) : m_store(store) {
        if (sqlite3_prepare_v2(store.m_db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            store.Fail("cannot prepare a statement");
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary string may be bound.
    Statement& Bind(const std::string& text) {
        Check(sqlite3_bind_text(m_statement, ++m_bound, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Statement& Bind(int64_t value) {
        Check(sqlite3_bind_int64(m_statement, ++m_bound, value));
        return *this;
    }
    // True while a row is there to read.
    bool Step() {
        const int rc = sqlite3_step(m_statement);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) m_store.Fail("cannot write or read the runs");
        return false;
    }
    // Columns count from 0; an SQL NULL reads as an empty string.
    std::string Text(int column) const {
        const auto* text = sqlite3_column_text(m_statement, column);
        return text ? reinterpret_cast<const char*>(text) : "";
    }
    int64_t Int(int column) const { return sqlite3_column_int64(m_statement, column); }

private:
    void Check(int rc) {
        if (rc != SQLITE_OK) m_store.Fail("cannot bind a value");
    }

    SqliteStore& m_store;
    sqlite3_stmt* m_statement = nullptr;
    // Raised before each bind, because SQLite numbers parameters from 1.
    int m_bound = 0;
};

}  // namespace pst::station
