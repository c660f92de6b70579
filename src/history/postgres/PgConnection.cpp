/*
 * Wraps libpq's connection, results and parameters. Open turns a connection string into keyword
 * arrays, connects, sorts a failure into unreachable or refused, and sets session options. Exec,
 * Query and Copy then run statements, and each passes its result through Check, which records the
 * error text and failure kind that LastError and LastFailure report. PgResult shares ownership of
 * a PGresult and reads its fields.
 */
#include "history/postgres/PgConnection.h"

#include <array>
#include <charconv>
#include <cstdlib>

#include "history/postgres/PgConnInfo.h"

namespace nocturna {
namespace {

// The server's words for a login it refused (its messages are in English unless the
// server's lc_messages says otherwise).
constexpr std::string_view kLoginRefusals[] = {
    "authentication failed", "no password supplied", "pg_hba.conf",
    "does not exist",        "permission denied",
};

std::string Trimmed(const char* text) {
    std::string trimmed = text != nullptr ? text : "";
    while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == ' ')) {
        trimmed.pop_back();
    }
    return trimmed;
}

}  // namespace

bool PgResult::Ok() const {
    if (!result_) {
        return false;
    }
    const ExecStatusType status = PQresultStatus(result_.get());
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

std::string_view PgResult::Text(int row, int column) const {
    return {PQgetvalue(result_.get(), row, column),
            static_cast<std::size_t>(PQgetlength(result_.get(), row, column))};
}

std::int64_t PgResult::Int64(int row, int column) const {
    const std::string_view text = Text(row, column);
    // from_chars leaves value at 0 when the text is not a number, so a NULL field, whose text is
    // empty, reads as 0; OptionalInt64 tells NULL apart.
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

double PgResult::Double(int row, int column) const {
    return std::strtod(PQgetvalue(result_.get(), row, column), nullptr);
}

std::optional<std::int64_t> PgResult::OptionalInt64(int row, int column) const {
    if (IsNull(row, column)) {
        return std::nullopt;
    }
    return Int64(row, column);
}

std::string PgResult::State() const {
    const char* state = result_ ? PQresultErrorField(result_.get(), PG_DIAG_SQLSTATE) : nullptr;
    return state != nullptr ? state : "";
}

PgParams& PgParams::Add(std::optional<std::int64_t> value) {
    if (value) {
        values_.emplace_back(std::to_string(*value));
    } else {
        values_.emplace_back(std::nullopt);
    }
    return *this;
}

PgParams& PgParams::Add(std::string_view text) {
    values_.emplace_back(std::string(text));
    return *this;
}

std::vector<const char*> PgParams::Pointers() const {
    std::vector<const char*> pointers;
    pointers.reserve(values_.size());
    for (const auto& value : values_) {
        // The pointers point into values_, so they stay valid only while this PgParams is alive
        // and unchanged. A null pointer is what PQexecParams takes as SQL NULL.
        pointers.push_back(value ? value->c_str() : nullptr);
    }
    return pointers;
}

bool PgConnection::Open(const std::string& conninfo, const std::string& password) {
    // Closing first means a reopen never leaks the old connection, and a failed Open leaves none
    // open.
    Close();
    PgConnParams params;
    std::string error;
    if (!ParseConnInfo(conninfo, params, error, password)) {
        return Fail(PgFailure::LoginRefused, "строка подключения не разобрана: " + error);
    }
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    for (std::size_t i = 0; i < params.keywords.size(); ++i) {
        keywords.push_back(params.keywords[i].c_str());
        values.push_back(params.values[i].c_str());
    }
    // PQconnectdbParams reads both arrays up to the null keyword. An expand_dbname of 0 keeps a
    // dbname value from being read as a connection string.
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    conn_ = PQconnectdbParams(keywords.data(), values.data(), 0);
    if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) {
        // The message is copied before Close, because PQfinish frees the memory it lives in. Any
        // refusal phrase turns the failure into LoginRefused; everything else stays Unreachable.
        std::string text = Trimmed(conn_ != nullptr ? PQerrorMessage(conn_) : "out of memory");
        Close();
        PgFailure failure = PgFailure::Unreachable;
        for (const std::string_view refusal : kLoginRefusals) {
            if (text.find(refusal) != std::string::npos) {
                failure = PgFailure::LoginRefused;
            }
        }
        return Fail(failure, std::move(text));
    }
    // Rows are sent as text; numbers must read the same whatever the server's settings.
    if (!Exec("SET client_encoding = 'UTF8'; SET extra_float_digits = 3; SET client_min_messages = "
              "warning")) {
        Close();
        return false;
    }
    failure_ = PgFailure::None;
    error_.clear();
    return true;
}

void PgConnection::Close() {
    if (conn_ != nullptr) {
        PQfinish(conn_);
        conn_ = nullptr;
    }
}

bool PgConnection::IsOpen() const {
    return conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK;
}

bool PgConnection::Fail(PgFailure failure, std::string text) {
    failure_ = failure;
    error_ = std::move(text);
    return false;
}

bool PgConnection::Check(const PgResult& result) {
    if (result.Ok()) {
        return true;
    }
    // A statement that failed on a live connection is Other, and one that failed because the
    // connection went is Unreachable.
    const bool broken = conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK;
    return Fail(broken ? PgFailure::Unreachable : PgFailure::Other,
                Trimmed(conn_ != nullptr ? PQerrorMessage(conn_) : "no connection"));
}

bool PgConnection::Exec(std::string_view sql) {
    if (conn_ == nullptr) {
        return Fail(PgFailure::Unreachable, "no connection");
    }
    return Check(PgResult(PQexec(conn_, std::string(sql).c_str())));
}

PgResult PgConnection::Query(std::string_view sql, const PgParams& params) {
    if (conn_ == nullptr) {
        Fail(PgFailure::Unreachable, "no connection");
        return {};
    }
    const std::vector<const char*> values = params.Pointers();
    PgResult result(PQexecParams(conn_, std::string(sql).c_str(), params.Count(), nullptr,
                                 values.data(), nullptr, nullptr, 0));
    // The result is returned even when it failed, so the caller can read its State.
    Check(result);
    return result;
}

bool PgConnection::Copy(std::string_view copySql, std::string_view data) {
    if (conn_ == nullptr) {
        return Fail(PgFailure::Unreachable, "no connection");
    }
    PgResult start(PQexec(conn_, std::string(copySql).c_str()));
    if (PQresultStatus(start.Get()) != PGRES_COPY_IN) {
        return Check(start);
    }
    // Sent in pieces so libpq's buffer stays small whatever the batch.
    constexpr std::size_t kPiece = 1 << 20;
    bool sent = true;
    // With kPiece at 1 MiB, a 2.5 MiB batch goes out in three calls, and the first failed call
    // stops the loop.
    for (std::size_t at = 0; at < data.size() && sent; at += kPiece) {
        const std::string_view piece = data.substr(at, kPiece);
        sent = PQputCopyData(conn_, piece.data(), static_cast<int>(piece.size())) == 1;
    }
    // An error message in PQputCopyEnd makes the server abort the COPY instead of keeping a
    // partial batch.
    PQputCopyEnd(conn_, sent ? nullptr : "send failed");
    bool ok = true;
    while (PGresult* raw = PQgetResult(conn_)) {
        // Results are drained until PQgetResult gives null, which libpq needs before the
        // connection takes another command. Check runs before && so that each result is checked
        // and freed, even after a failure.
        ok = Check(PgResult(raw)) && ok;
    }
    return ok && sent;
}

}  // namespace nocturna
