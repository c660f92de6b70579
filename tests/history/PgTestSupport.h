#pragma once

#include <libpq-fe.h>

#include <atomic>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/PostgresServer.h"
#include "support/TempDir.h"

namespace nocturna::testing {

// One server for the whole test program (starting one takes a second or two); each test
// makes a database of its own on it.
class PgServerOfTests {
  public:
    static PgServerOfTests& Get() {
        static PgServerOfTests instance;
        return instance;
    }
    PostgresServer* Server() { return ready_ ? server_.get() : nullptr; }
    // A new database; its connection string, empty when the server is not there.
    std::string NewDatabase() {
        static std::atomic<int> counter{0};
        const std::string name = "history_" + std::to_string(counter++);
        return ready_ && server_->CreateDatabase(name) ? server_->ConnInfo(name) : std::string();
    }

  private:
    PgServerOfTests() : server_(std::make_unique<PostgresServer>(dir_ / "pg")) {
        ready_ = PostgresServer::Available() && server_->Init() && server_->Start();
    }

    TempDir dir_;
    std::unique_ptr<PostgresServer> server_;
    bool ready_ = false;
};

// Runs SQL on a database outside any store; the first value of the first row, or the
// error prefixed with "ERROR: ".
inline std::string RawQuery(const std::string& conninfo, const std::string& sql) {
    PGconn* conn = PQconnectdb(conninfo.c_str());
    std::string value;
    if (PQstatus(conn) != CONNECTION_OK) {
        value = std::string("ERROR: ") + PQerrorMessage(conn);
    } else {
        PGresult* result = PQexec(conn, sql.c_str());
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_TUPLES_OK && PQntuples(result) > 0) {
            value = PQgetvalue(result, 0, 0);
        } else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            value = std::string("ERROR: ") + PQresultErrorMessage(result);
        }
        PQclear(result);
    }
    PQfinish(conn);
    return value;
}

}  // namespace nocturna::testing
