#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nocturna {

// Rows in COPY's binary format: every value is sent as its length and its bytes, so no
// value is ever escaped or read as SQL. The column types must match the table's exactly.
class PgCopyRows {
  public:
    PgCopyRows();

    void StartRow(int columns);
    void Int64(std::optional<std::int64_t> value);
    void Int32(std::optional<std::int32_t> value);
    void Int16(std::optional<std::int16_t> value);
    void Bool(std::optional<bool> value);
    void Float64(std::optional<double> value);
    // Text that is not valid UTF-8 has its stray bytes replaced, so one row cannot make the
    // server refuse the whole batch.
    void Text(std::string_view text);

    std::size_t RowCount() const { return rows_; }
    // The data with its trailer, ready for PgConnection::Copy; valid until the next Clear.
    std::string_view Finish();
    // No rows again; the memory is kept for the next batch.
    void Clear();

  private:
    void Header();
    void Null();
    template <typename Unsigned>
    void Field(Unsigned bits);
    template <typename Unsigned>
    void Put(Unsigned bits);

    std::string data_;
    std::size_t rows_ = 0;
};

// The text with every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

}  // namespace nocturna
