#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nocturna {

// How a failure of the server reads to the operator.
enum class PgFailure {
    None,
    Unreachable,   // no server at the address, stopped, or the connection broke
    LoginRefused,  // the server refused the user or the password
    Other,         // a statement failed while the server was there
};

// One result of a statement, freed with it.
class PgResult {
  public:
    PgResult() = default;
    explicit PgResult(PGresult* result) : result_(result, PQclear) {}

    bool Ok() const;
    int Rows() const { return result_ ? PQntuples(result_.get()) : 0; }
    bool IsNull(int row, int column) const { return PQgetisnull(result_.get(), row, column) != 0; }
    std::string_view Text(int row, int column) const;
    std::int64_t Int64(int row, int column) const;
    double Double(int row, int column) const;
    std::optional<std::int64_t> OptionalInt64(int row, int column) const;
    // The SQLSTATE code, empty when there is none.
    std::string State() const;
    PGresult* Get() const { return result_.get(); }

  private:
    std::shared_ptr<PGresult> result_;
};

// Parameters of a statement as text, NULL where empty; libpq passes them apart from the
// statement, so no value is ever part of the SQL.
class PgParams {
  public:
    PgParams& Add(std::optional<std::int64_t> value);
    PgParams& Add(std::string_view text);
    int Count() const { return static_cast<int>(values_.size()); }
    std::vector<const char*> Pointers() const;

  private:
    std::vector<std::optional<std::string>> values_;
};

// A connection to the server, made from a libpq connection string. Never throws; a failed
// call keeps its error text and failure kind.
class PgConnection {
  public:
    PgConnection() = default;
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;
    ~PgConnection() { Close(); }

    // Connects, waiting at most the string's connect_timeout (a default one when it names
    // none). False with LastError and LastFailure set.
    // `password` is used when the string names none.
    bool Open(const std::string& conninfo, const std::string& password = {});
    void Close();
    bool IsOpen() const;

    // Runs statements without parameters.
    bool Exec(std::string_view sql);
    PgResult Query(std::string_view sql, const PgParams& params = {});
    // Runs a query through a cursor and hands its rows over a few thousand at a time (a
    // result and the row in it), so a long period is never held whole; onRow returning
    // false stops it.
    template <typename OnRow>
    bool QueryRows(std::string_view sql, const PgParams& params, OnRow&& onRow) {
        if (!Exec("BEGIN")) {
            return false;
        }
        bool ok =
            Query("DECLARE history_read NO SCROLL CURSOR FOR " + std::string(sql), params).Ok();
        bool more = ok;
        while (more) {
            const PgResult chunk = Query("FETCH 5000 FROM history_read");
            ok = chunk.Ok();
            more = ok && chunk.Rows() > 0;
            for (int row = 0; more && row < chunk.Rows(); ++row) {
                more = onRow(chunk, row);
            }
        }
        // A failed statement leaves the connection's error as it was.
        Exec(ok ? "COMMIT" : "ROLLBACK");
        return ok;
    }
    // Sends rows with COPY ... FROM STDIN (FORMAT binary): `data` as PgCopyRows makes it.
    bool Copy(std::string_view copySql, std::string_view data);

    // The server's or libpq's message, without the connection string.
    const std::string& LastError() const { return error_; }
    PgFailure LastFailure() const { return failure_; }
    PGconn* Handle() const { return conn_; }

  private:
    bool Fail(PgFailure failure, std::string text);
    bool Check(const PgResult& result);

    PGconn* conn_ = nullptr;
    std::string error_;
    PgFailure failure_ = PgFailure::None;
};

}  // namespace nocturna
