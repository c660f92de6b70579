/*
 * Builds the body of a binary COPY FROM STDIN in one growing string. The header is written on
 * construction and by Clear. Each row is then a field count and, per field, a 4-byte length and
 * its big-endian bytes, or a length of -1 for NULL. Finish appends the trailer. Text goes through
 * ValidUtf8 first so that the server accepts it.
 */
#include "history/postgres/PgCopyRows.h"

#include <bit>
#include <cstring>

namespace nocturna {
namespace {

// "PGCOPY\n\377\r\n\0", no flags, no header extension.
constexpr char kSignature[] = "PGCOPY\n\377\r\n";
// Eleven bytes: the ten characters of kSignature plus its terminating NUL, which the signature
// includes.
constexpr std::size_t kSignatureBytes = 11;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Bytes of the UTF-8 sequence starting at `at`, or 0 when it is not a valid one.
std::size_t SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    std::uint32_t min = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    // The lead byte's payload bits: length 2 keeps 0x1F, 3 keeps 0x0F and 4 keeps 0x07.
    std::uint32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // Checking against min rejects overlong forms; for example C0 80 decodes to 0, which is below
    // 0x80. Surrogates and code points above 0x10FFFF are rejected too.
    return code < min || code > 0x10FFFF || surrogate || code == 0 ? 0 : length;
}

}  // namespace

std::string ValidUtf8(std::string_view text) {
    std::string valid;
    valid.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        // A NUL byte is replaced explicitly, since SequenceLength's ASCII branch would pass it.
        // Bad input is replaced one byte at a time, so a cut-off E2 82 at the end becomes two
        // U+FFFD.
        const std::size_t length = text[at] == '\0' ? 0 : SequenceLength(text, at);
        if (length == 0) {
            valid += kReplacement;
            ++at;
        } else {
            valid.append(text.substr(at, length));
            at += length;
        }
    }
    return valid;
}

PgCopyRows::PgCopyRows() {
    Header();
}

void PgCopyRows::Header() {
    data_.assign(kSignature, kSignatureBytes);
    Put<std::uint32_t>(0);
    Put<std::uint32_t>(0);
}

void PgCopyRows::Clear() {
    data_.clear();
    rows_ = 0;
    Header();
}

// Appended whole: a batch holds millions of values.
template <typename Unsigned>
void PgCopyRows::Put(Unsigned bits) {
    char bytes[sizeof(Unsigned)];
    for (std::size_t i = 0; i < sizeof(Unsigned); ++i) {
        // The most significant byte goes first, the network order that COPY's binary format uses;
        // for example 0x0102 becomes 01 02.
        bytes[i] = static_cast<char>((bits >> (8 * (sizeof(Unsigned) - 1 - i))) & 0xFF);
    }
    data_.append(bytes, sizeof(Unsigned));
}

void PgCopyRows::StartRow(int columns) {
    Put(static_cast<std::uint16_t>(columns));
    ++rows_;
}

void PgCopyRows::Null() {
    Put(static_cast<std::uint32_t>(-1));
}

template <typename Unsigned>
void PgCopyRows::Field(Unsigned bits) {
    Put(static_cast<std::uint32_t>(sizeof(Unsigned)));
    Put(bits);
}

void PgCopyRows::Int64(std::optional<std::int64_t> value) {
    value ? Field(static_cast<std::uint64_t>(*value)) : Null();
}

void PgCopyRows::Int32(std::optional<std::int32_t> value) {
    value ? Field(static_cast<std::uint32_t>(*value)) : Null();
}

void PgCopyRows::Int16(std::optional<std::int16_t> value) {
    value ? Field(static_cast<std::uint16_t>(*value)) : Null();
}

void PgCopyRows::Bool(std::optional<bool> value) {
    value ? Field(static_cast<std::uint8_t>(*value ? 1 : 0)) : Null();
}

void PgCopyRows::Float64(std::optional<double> value) {
    value ? Field(std::bit_cast<std::uint64_t>(*value)) : Null();
}

void PgCopyRows::Text(std::string_view text) {
    const std::string valid = ValidUtf8(text);
    // The length is that of the repaired text, which grows by two bytes for each replaced byte.
    Put(static_cast<std::uint32_t>(valid.size()));
    data_ += valid;
}

std::string_view PgCopyRows::Finish() {
    Put(static_cast<std::uint16_t>(0xFFFF));
    return data_;
}

}  // namespace nocturna
