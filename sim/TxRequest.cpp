/*
 * Turns the JSON text of a downlink request into a TxRequest, or into a refusal carrying its
 * reason. JsonReader walks the text with one cursor and keeps only its first fault, tagged with
 * the offset where it happened. ParseTxRequest uses it to read the top-level members, keeping
 * data, fPort, reference and confirmed and skipping every other member, whatever its kind. After
 * the syntax it checks, in order, that nothing follows the object, that fPort is present and an
 * application port, and that data is present and strict Base64; only then does it decode the
 * payload.
 */
#include "sim/TxRequest.h"

#include <charconv>

#include "storage/TextCodecs.h"
#include "storage/Utf8.h"

namespace nocturna::sim {

namespace {

// Bounds the recursion of SkipValue, so a value nested deeper than this is refused rather than
// deepening the call stack further.
constexpr int kMaxDepth = 16;
constexpr std::size_t kBase64Quantum = 4;
constexpr std::size_t kMaxPadding = 2;
constexpr int kHexDigitsOfEscape = 4;
constexpr unsigned char kFirstPrintable = 0x20;

bool IsBase64Letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

// A JSON reader just large enough for flat requests: it knows every value kind so that
// members it does not use can be skipped, and stops at the first fault with its reason.
class JsonReader {
  public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }

    void SkipBlanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }
    bool AtEnd() {
        SkipBlanks();
        return at_ == text_.size();
    }
    // Consumes c after blanks; false (without a fault) when something else follows.
    bool Take(char c) {
        SkipBlanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool Expect(char c, std::string_view what) {
        if (!Take(c)) {
            Fail("expected " + std::string(what));
        }
        return !Failed();
    }
    char Peek() {
        SkipBlanks();
        return at_ < text_.size() ? text_[at_] : '\0';
    }

    // Raw bytes are kept as they are, so UTF-8 passes unchanged. Bytes below 0x20 are refused,
    // since JSON allows them only as escapes.
    std::optional<std::string> String() {
        if (!Expect('"', "a string")) {
            return std::nullopt;
        }
        std::string value;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') {
                return value;
            }
            if (static_cast<unsigned char>(c) < kFirstPrintable) {
                Fail("control character in a string");
                return std::nullopt;
            }
            if (c != '\\') {
                value += c;
            } else if (!Escape(value)) {
                return std::nullopt;
            }
        }
        Fail("unterminated string");
        return std::nullopt;
    }

    // The text of a number, checked against the JSON grammar.
    std::optional<std::string_view> Number() {
        SkipBlanks();
        const std::size_t start = at_;
        Accept('-');
        if (!Digits()) {
            Fail("bad number");
            return std::nullopt;
        }
        if (Accept('.') && !Digits()) {
            Fail("bad number");
            return std::nullopt;
        }
        if (Accept('e') || Accept('E')) {
            if (!Accept('+')) {
                Accept('-');
            }
            if (!Digits()) {
                Fail("bad number");
                return std::nullopt;
            }
        }
        return text_.substr(start, at_ - start);
    }

    std::optional<bool> Boolean() {
        SkipBlanks();
        // Word matches a prefix only, so truex reads as true, and the fault shows at the next
        // expected delimiter, e.g. "expected ',' or '}'".
        if (Word("true")) {
            return true;
        }
        if (Word("false")) {
            return false;
        }
        Fail("expected true or false");
        return std::nullopt;
    }

    // Any value, read and forgotten.
    void SkipValue(int depth = 0) {
        if (depth > kMaxDepth) {
            Fail("nested too deeply");
            return;
        }
        // The first character picks the kind of value. Anything unexpected falls to Number, which
        // then reports a bad number.
        switch (Peek()) {
            case '"':
                String();
                return;
            case '{':
                SkipMembers('{', '}', depth, true);
                return;
            case '[':
                SkipMembers('[', ']', depth, false);
                return;
            case 't':
            case 'f':
                Boolean();
                return;
            case 'n':
                if (!Word("null")) {
                    Fail("bad value");
                }
                return;
            default:
                Number();
                return;
        }
    }

    // Only the first fault is kept, with the cursor offset at that moment. For {"a" 1} the missing
    // colon gives "expected ':' at offset 5".
    void Fail(std::string reason) {
        if (error_.empty()) {
            error_ = std::move(reason) + " at offset " + std::to_string(at_);
        }
    }

  private:
    bool Accept(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool Digits() {
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            ++at_;
        }
        return at_ > start;
    }
    bool Word(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) {
            return false;
        }
        at_ += word.size();
        return true;
    }

    bool Escape(std::string& value) {
        if (at_ >= text_.size()) {
            Fail("unterminated string");
            return false;
        }
        const char c = text_[at_++];
        switch (c) {
            case '"':
            case '\\':
            case '/':
                value += c;
                return true;
            case 'b':
                value += '\b';
                return true;
            case 'f':
                value += '\f';
                return true;
            case 'n':
                value += '\n';
                return true;
            case 'r':
                value += '\r';
                return true;
            case 't':
                value += '\t';
                return true;
            case 'u':
                return Unicode(value);
            default:
                Fail("bad escape");
                return false;
        }
    }
    bool Unicode(std::string& value) {
        std::uint32_t code = 0;
        const std::string_view digits = text_.substr(at_, kHexDigitsOfEscape);
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), code, 16);
        if (digits.size() != kHexDigitsOfEscape || error != std::errc() ||
            end != digits.data() + digits.size()) {
            Fail("bad \\u escape");
            return false;
        }
        at_ += kHexDigitsOfEscape;
        AppendUtf8(value, code);
        return true;
    }

    void SkipMembers(char open, char close, int depth, bool named) {
        // Peek in SkipValue has only looked at the opening bracket; this consumes it. A close that
        // follows at once ends an empty container.
        Take(open);
        if (Take(close)) {
            return;
        }
        do {
            if (named && (!String() || !Expect(':', "':'"))) {
                return;
            }
            // Each nested value counts one level more toward kMaxDepth.
            SkipValue(depth + 1);
            if (Failed()) {
                return;
            }
        } while (Take(','));
        Expect(close, std::string(1, close));
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::string error_;
};

// The whole text must be an unsigned decimal that fits 32 bits. "2.0" stops at the dot, and "-1",
// "1e2" and out-of-range values are refused too, so each is turned down as not an application
// port.
std::optional<std::uint32_t> PortNumber(std::string_view text) {
    std::uint32_t port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return port;
}

TxParse Refuse(std::string reason) {
    return TxParse{std::nullopt, std::move(reason)};
}

}  // namespace

// The length must be a multiple of four, with at most two trailing '=' and every other character
// from the standard alphabet. "AQI=" passes with one pad. "A=B=" fails because its inner '=' is
// checked as a letter. "====" has no body, so all four count as padding and it fails. An empty
// text passes.
bool IsStrictBase64(std::string_view text) {
    if (text.size() % kBase64Quantum != 0) {
        return false;
    }
    const std::size_t body = text.find_last_not_of('=');
    const std::size_t padding =
        body == std::string_view::npos ? text.size() : text.size() - body - 1;
    if (padding > kMaxPadding) {
        return false;
    }
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        if (!IsBase64Letter(text[i])) {
            return false;
        }
    }
    return true;
}

// A repeated key overwrites the earlier value, and keys are compared after unescaping. An empty
// object {} gets through the syntax and is then refused for having no fPort.
TxParse ParseTxRequest(std::string_view json) {
    JsonReader reader(json);
    TxRequest request;
    std::optional<std::string> data;
    std::optional<std::string_view> port;
    if (!reader.Expect('{', "a JSON object")) {
        return Refuse(reader.Error());
    }
    if (!reader.Take('}')) {
        do {
            const std::optional<std::string> key = reader.String();
            if (!key || !reader.Expect(':', "':'")) {
                return Refuse(reader.Error());
            }
            if (*key == "data") {
                data = reader.String();
            } else if (*key == "fPort") {
                port = reader.Number();
            } else if (*key == "reference") {
                // A failed read leaves the reader failed, so value_or only satisfies the type, and
                // the check below refuses the request.
                request.reference = reader.String().value_or(std::string());
            } else if (*key == "confirmed") {
                request.confirmed = reader.Boolean().value_or(false);
            } else {
                reader.SkipValue();
            }
            if (reader.Failed()) {
                return Refuse(reader.Error());
            }
        } while (reader.Take(','));
        if (!reader.Expect('}', "',' or '}'")) {
            return Refuse(reader.Error());
        }
    }
    // Blanks may follow the object; anything else is refused.
    if (!reader.AtEnd()) {
        return Refuse("text after the JSON object");
    }
    if (!port) {
        return Refuse("no fPort");
    }
    const std::optional<std::uint32_t> portNumber = PortNumber(*port);
    if (!portNumber || *portNumber < kMinApplicationPort || *portNumber > kMaxApplicationPort) {
        // The message quotes the fPort text as written, e.g. "fPort 2.0 is not an application
        // port".
        return Refuse("fPort " + std::string(*port) + " is not an application port");
    }
    if (!data) {
        return Refuse("no data");
    }
    if (!IsStrictBase64(*data)) {
        return Refuse("data is not Base64");
    }
    // Port and payload are stored only after every check has passed.
    request.fPort = *portNumber;
    request.payload = Base64Decode(*data);
    return TxParse{std::move(request), {}};
}

}  // namespace nocturna::sim
