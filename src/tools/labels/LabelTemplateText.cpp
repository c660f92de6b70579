/*
 * Turns a label template into its line-oriented text and back. WriteLabelTemplate emits a header
 * line with the format version, then a page line, an optional printer line and one line per
 * object. Every line is a word followed by key=value fields, and strings are quoted with the
 * escapes that SplitLine undoes. ParseLabelTemplate checks size and UTF-8, skips blank and # lines
 * and requires the header first. It then splits each line with SplitLine, hands the fields to a
 * Fields reader through ReadPage, ReadObject or the printer branch, and rejects any key no reader
 * took; the first error stops parsing.
 */
#include "tools/labels/LabelTemplateText.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace nocturna {
namespace {

// Bounds in millimetres for positions, sizes and margins; object x and y may go this far negative
// as well as positive. A value outside any of these ranges fails the file rather than being
// clamped.
constexpr double kMaxLength = 1000.0;
constexpr double kMinPage = 1.0;
constexpr double kMinFontSize = 1.0;
constexpr double kMaxFontSize = 400.0;
constexpr double kMinRatio = 2.0;
constexpr double kMaxRatio = 3.0;
constexpr double kMinZoom = 0.1;
constexpr double kMaxZoom = 20.0;
// A single line longer than this, measured after its trailing carriage return is removed, fails
// even when the whole file fits kMaxLabelFileBytes.
constexpr std::size_t kMaxLineBytes = 64 * 1024;

// Leading words of the lines, shared by the writer and the parser, so both sides always agree on
// them.
constexpr std::string_view kPage = "page";
constexpr std::string_view kPrinter = "printer";
constexpr std::string_view kRectangle = "rectangle";
constexpr std::string_view kText = "text";
constexpr std::string_view kBarcode = "barcode";

// ---- writing ----

std::string Number(double value) {
    // std::to_chars without a format gives the shortest text that reads back to the same double,
    // so a written template parses to equal numbers; 0.1 is written as 0.1, not as its full binary
    // expansion. The fallback 0 is used only when to_chars reports an error.
    std::array<char, 32> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return ec == std::errc() ? std::string(buffer.data(), end) : std::string("0");
}

// Escapes exactly the five characters SplitLine decodes, so any text survives a write and a read
// and never breaks the one-line-per-entry layout. For example, He said "hi" is written as "He said
// \"hi\"".
std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out + "\"";
}

const char* YesNo(bool on) {
    return on ? "yes" : "no";
}

// Any value not listed falls through to left.
const char* AlignName(LabelAlign align) {
    switch (align) {
        case LabelAlign::Center:
            return "center";
        case LabelAlign::Right:
            return "right";
        case LabelAlign::Left:
            break;
    }
    return "left";
}

std::string_view KindName(LabelObjectKind kind) {
    switch (kind) {
        case LabelObjectKind::Rectangle:
            return kRectangle;
        case LabelObjectKind::Barcode:
            return kBarcode;
        case LabelObjectKind::Text:
            break;
    }
    return kText;
}

// Rectangles carry only colours. Text and barcode lines share the font and alignment keys,
// barcodes add their four settings, and text comes last. ReadObject takes keys by the same split,
// so a key written for the wrong kind would come back as unknown.
void WriteObject(std::string& out, const LabelObject& object) {
    out += KindName(object.kind);
    out += " name=" + Quoted(object.name) + " x=" + Number(object.x) + " y=" + Number(object.y) +
           " width=" + Number(object.width) + " height=" + Number(object.height);
    if (object.kind == LabelObjectKind::Rectangle) {
        out += " fill=" + Quoted(object.fill) + " frame=" + Quoted(object.frame);
    } else {
        out += " font=" + Quoted(object.font.family) + " size=" + Number(object.font.size) +
               " bold=" + YesNo(object.font.bold) + " italic=" + YesNo(object.font.italic) +
               " align=" + AlignName(object.align);
        if (object.kind == LabelObjectKind::Barcode) {
            out += " ratio=" + Number(object.barcode.ratio) +
                   " zoom=" + Number(object.barcode.zoom) +
                   " show-text=" + YesNo(object.barcode.showText) +
                   " check-digit=" + YesNo(object.barcode.checkDigit);
        }
        out += " text=" + Quoted(object.text);
    }
    out += '\n';
}

// ---- reading ----

struct Field {
    // One key=value pair as split from a line. The used flag is set when a Fields getter takes the
    // key, and Unknown reports any pair left unset.
    std::string key;
    std::string value;
    bool used = false;
};

// The message of the first problem found; readers return it inside an optional, where an empty
// optional means success.
struct Fail {
    std::string message;
};

// Accepts only well-formed UTF-8. The lead byte gives the count of continuation bytes, each must
// match 10xxxxxx, and the decoded value must not be overlong (below kSmallest for its length), a
// surrogate, or above U+10FFFF. For example, the pair C0 80 decodes to 0, which is below 0x80, so
// it is refused.
bool ValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        char32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // The sequence needs bytes i+1 through i+extra; if the last of them would be at or past
        // the end, the text is cut short and refused.
        if (i + extra >= text.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        constexpr std::array<char32_t, 4> kSmallest{0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// Splits "word key=value key="quoted value" ..." into the word and its fields.
std::optional<Fail> SplitLine(std::string_view line, std::string& word,
                              std::vector<Field>& fields) {
    // The leading word runs to the first blank. Each following field is a non-empty key, '=', and
    // either a bare value up to the next blank or a quoted value with escapes. For example, text
    // name="A B" x=1 yields the word text, with name holding A B and x holding 1.
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
    };
    skipBlanks();
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
        word += line[i++];
    }
    for (skipBlanks(); i < line.size(); skipBlanks()) {
        Field field;
        while (i < line.size() && line[i] != '=' && line[i] != ' ' && line[i] != '\t') {
            field.key += line[i++];
        }
        // Covers a key that reaches the end of the line or a blank without '=', and a field such
        // as =5 whose key is empty.
        if (i >= line.size() || line[i] != '=' || field.key.empty()) {
            return Fail{"ожидалось ключ=значение у \"" + field.key + "\""};
        }
        ++i;
        if (i < line.size() && line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c != '\\') {
                    field.value += c;
                    continue;
                }
                // A backslash as the last character leaves closed false, so the line fails as
                // unclosed quotes.
                if (i >= line.size()) {
                    break;
                }
                switch (const char escaped = line[i++]) {
                    case 'n':
                        field.value += '\n';
                        break;
                    case 'r':
                        field.value += '\r';
                        break;
                    case 't':
                        field.value += '\t';
                        break;
                    case '"':
                    case '\\':
                        field.value += escaped;
                        break;
                    default:
                        return Fail{"неизвестная escape-последовательность у \"" + field.key +
                                    "\""};
                }
            }
            if (!closed) {
                return Fail{"не закрыты кавычки у \"" + field.key + "\""};
            }
            // A closing quote must be followed by a blank or the end of the line, so name="a"b is
            // refused rather than read in two parts.
            if (i < line.size() && line[i] != ' ' && line[i] != '\t') {
                return Fail{"после кавычек у \"" + field.key + "\" нужен пробел"};
            }
        } else {
            // A bare value may be empty, as in key=, but may not contain a quote anywhere.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
                if (line[i] == '"') {
                    return Fail{"кавычки внутри значения \"" + field.key + "\""};
                }
                field.value += line[i++];
            }
        }
        // A repeated key fails the line instead of letting one occurrence win.
        for (const Field& earlier : fields) {
            if (earlier.key == field.key) {
                return Fail{"ключ \"" + field.key + "\" задан дважды"};
            }
        }
        fields.push_back(std::move(field));
    }
    return std::nullopt;
}

// Reads the fields of one line; every key must be known and used.
class Fields {
  public:
    // Each getter marks its key as used through Take, whether or not the value then passes its
    // check.
    explicit Fields(std::vector<Field> fields) : fields_(std::move(fields)) {}

    // An absent key leaves out unchanged and succeeds unless required; a value longer than
    // kMaxLabelTextBytes fails.
    std::optional<Fail> Text(std::string_view key, std::string& out, bool required = false) {
        Field* field = Take(key);
        if (field == nullptr) {
            return required ? std::optional<Fail>(Fail{Missing(key)}) : std::nullopt;
        }
        if (field->value.size() > kMaxLabelTextBytes) {
            return Fail{"значение \"" + std::string(key) + "\" слишком длинное"};
        }
        out = field->value;
        return std::nullopt;
    }

    // from_chars must consume the whole value, so 12mm, a leading blank or a leading plus sign
    // fails, and inf or nan parse but are refused by isfinite. The range is inclusive: with low 1
    // and high 1000, both 1 and 1000 pass and 0.5 fails.
    std::optional<Fail> Number(std::string_view key, double& out, double low, double high,
                               bool required = false) {
        Field* field = Take(key);
        if (field == nullptr) {
            return required ? std::optional<Fail>(Fail{Missing(key)}) : std::nullopt;
        }
        double value = 0.0;
        const char* begin = field->value.data();
        const char* end = begin + field->value.size();
        auto [stop, ec] = std::from_chars(begin, end, value);
        if (ec != std::errc() || stop != end || !std::isfinite(value)) {
            return Fail{"\"" + std::string(key) + "\" не число: \"" + field->value + "\""};
        }
        if (value < low || value > high) {
            return Fail{"\"" + std::string(key) + "\" вне пределов " + WriteNumber(low) + "..." +
                        WriteNumber(high)};
        }
        out = value;
        return std::nullopt;
    }

    // Only the exact lower-case words yes and no are accepted; an absent key leaves out as it was.
    std::optional<Fail> Flag(std::string_view key, bool& out) {
        Field* field = Take(key);
        if (field == nullptr) {
            return std::nullopt;
        }
        if (field->value != "yes" && field->value != "no") {
            return Fail{"\"" + std::string(key) + "\" должно быть yes или no"};
        }
        out = field->value == "yes";
        return std::nullopt;
    }

    // An absent align key keeps whatever the object already holds.
    std::optional<Fail> Align(LabelAlign& out) {
        Field* field = Take("align");
        if (field == nullptr) {
            return std::nullopt;
        }
        if (field->value == "left") {
            out = LabelAlign::Left;
        } else if (field->value == "center") {
            out = LabelAlign::Center;
        } else if (field->value == "right") {
            out = LabelAlign::Right;
        } else {
            return Fail{"\"align\" должно быть left, center или right"};
        }
        return std::nullopt;
    }

    // An empty value is allowed and stored as empty. Otherwise it must be # and six hex digits of
    // either case, so #00ff7F passes and #fff fails on its length.
    std::optional<Fail> Colour(std::string_view key, std::string& out) {
        std::string value;
        if (auto fail = Text(key, value)) {
            return fail;
        }
        if (!value.empty()) {
            bool valid = value.size() == 7 && value[0] == '#';
            for (std::size_t i = 1; valid && i < value.size(); ++i) {
                valid = std::isxdigit(static_cast<unsigned char>(value[i])) != 0;
            }
            if (!valid) {
                return Fail{"\"" + std::string(key) + "\" должно быть #rrggbb или пусто"};
            }
        }
        out = value;
        return std::nullopt;
    }

    // The first key nobody asked for.
    std::optional<Fail> Unknown() const {
        // ReadPage and ReadObject take only the keys of the line's kind, so a key belonging to
        // another kind, such as fill on a text line, is reported here.
        for (const Field& field : fields_) {
            if (!field.used) {
                return Fail{"неизвестный ключ \"" + field.key + "\""};
            }
        }
        return std::nullopt;
    }

    // Reaches the file's writing Number under another name, because inside the class the name
    // Number means the member getter.
    static std::string WriteNumber(double value) { return nocturna::Number(value); }

  private:
    // A linear search whose first match is the only one, since SplitLine refuses duplicate keys.
    Field* Take(std::string_view key) {
        for (Field& field : fields_) {
            if (field.key == key) {
                field.used = true;
                return &field;
            }
        }
        return nullptr;
    }

    static std::string Missing(std::string_view key) {
        return "нет ключа \"" + std::string(key) + "\"";
    }

    std::vector<Field> fields_;
};

// Returns the first failure from the enclosing reader, so the remaining keys of that line are not
// checked.
#define NOCTURNA_TRY(expr)     \
    if (auto fail_ = (expr)) { \
        return fail_;          \
    }

// Width and height are required. Margins left out keep the values page already holds, and
// orientation defaults to landscape when absent.
std::optional<Fail> ReadPage(Fields& fields, LabelPage& page) {
    NOCTURNA_TRY(fields.Number("width", page.width, kMinPage, kMaxLength, true));
    NOCTURNA_TRY(fields.Number("height", page.height, kMinPage, kMaxLength, true));
    NOCTURNA_TRY(fields.Number("left", page.marginLeft, 0.0, kMaxLength));
    NOCTURNA_TRY(fields.Number("top", page.marginTop, 0.0, kMaxLength));
    NOCTURNA_TRY(fields.Number("right", page.marginRight, 0.0, kMaxLength));
    NOCTURNA_TRY(fields.Number("bottom", page.marginBottom, 0.0, kMaxLength));
    std::string orientation = "landscape";
    NOCTURNA_TRY(fields.Text("orientation", orientation));
    if (orientation != "landscape" && orientation != "portrait") {
        return Fail{"\"orientation\" должно быть landscape или portrait"};
    }
    page.landscape = orientation == "landscape";
    // Checked after all keys, so margins that together leave no room fail, using the printable
    // size as LabelPage computes it.
    if (page.PrintableWidth() <= 0.0 || page.PrintableHeight() <= 0.0) {
        return Fail{"поля не оставляют места на странице"};
    }
    return std::nullopt;
}

// Only width and height are required. A rectangle returns before the font keys, so those keys on a
// rectangle line stay unused and fail in Unknown.
std::optional<Fail> ReadObject(Fields& fields, LabelObject& object) {
    NOCTURNA_TRY(fields.Text("name", object.name));
    NOCTURNA_TRY(fields.Number("x", object.x, -kMaxLength, kMaxLength));
    NOCTURNA_TRY(fields.Number("y", object.y, -kMaxLength, kMaxLength));
    NOCTURNA_TRY(fields.Number("width", object.width, 0.0, kMaxLength, true));
    NOCTURNA_TRY(fields.Number("height", object.height, 0.0, kMaxLength, true));
    if (object.kind == LabelObjectKind::Rectangle) {
        NOCTURNA_TRY(fields.Colour("fill", object.fill));
        NOCTURNA_TRY(fields.Colour("frame", object.frame));
        return std::nullopt;
    }
    NOCTURNA_TRY(fields.Text("font", object.font.family));
    NOCTURNA_TRY(fields.Number("size", object.font.size, kMinFontSize, kMaxFontSize));
    NOCTURNA_TRY(fields.Flag("bold", object.font.bold));
    NOCTURNA_TRY(fields.Flag("italic", object.font.italic));
    NOCTURNA_TRY(fields.Align(object.align));
    NOCTURNA_TRY(fields.Text("text", object.text));
    if (object.kind == LabelObjectKind::Barcode) {
        NOCTURNA_TRY(fields.Number("ratio", object.barcode.ratio, kMinRatio, kMaxRatio));
        NOCTURNA_TRY(fields.Number("zoom", object.barcode.zoom, kMinZoom, kMaxZoom));
        NOCTURNA_TRY(fields.Flag("show-text", object.barcode.showText));
        NOCTURNA_TRY(fields.Flag("check-digit", object.barcode.checkDigit));
    }
    return std::nullopt;
}

#undef NOCTURNA_TRY

// Only the three object words map to a kind; page and printer are matched before this is tried,
// and any other word gives nullopt.
std::optional<LabelObjectKind> ObjectKind(std::string_view word) {
    if (word == kRectangle) {
        return LabelObjectKind::Rectangle;
    }
    if (word == kText) {
        return LabelObjectKind::Text;
    }
    if (word == kBarcode) {
        return LabelObjectKind::Barcode;
    }
    return std::nullopt;
}

// Receives the line from its first non-blank character. It must start with the header word and one
// blank, followed only by decimal digits forming a version from 1 to kLabelFormatVersion. With
// version 1 supported, nocturna-label 1 passes, nocturna-label 2 fails as newer, and a trailing
// blank after the 1 fails because it is not part of the number.
bool ReadHeader(std::string_view line, LabelParseError& error, std::size_t lineNumber) {
    error.line = lineNumber;
    const std::string prefix = std::string(kLabelFormatHeader) + " ";
    if (line.substr(0, prefix.size()) != prefix) {
        error.message = "это не шаблон этикетки (нет строки \"" + std::string(kLabelFormatHeader) +
                        " " + std::to_string(kLabelFormatVersion) + "\")";
        return false;
    }
    const std::string_view number = line.substr(prefix.size());
    int version = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), version);
    if (ec != std::errc() || end != number.data() + number.size() || version < 1) {
        error.message = "неверный номер версии формата";
        return false;
    }
    if (version > kLabelFormatVersion) {
        error.message = "версия формата " + std::to_string(version) +
                        " новее, чем понимает программа (" + std::to_string(kLabelFormatVersion) +
                        ")";
        return false;
    }
    return true;
}

}  // namespace

// The parser skips the two # lines, the printer line is left out when the printer is empty, and
// objects keep their order.
std::string WriteLabelTemplate(const LabelTemplate& label) {
    std::string out;
    out += std::string(kLabelFormatHeader) + " " + std::to_string(kLabelFormatVersion) + "\n";
    out += "# Шаблон этикетки Nocturna: размеры в миллиметрах, положения от левого верхнего\n";
    out += "# угла области печати (внутри полей).\n";
    const LabelPage& page = label.page;
    out += std::string(kPage) + " width=" + Number(page.width) + " height=" + Number(page.height) +
           " left=" + Number(page.marginLeft) + " top=" + Number(page.marginTop) +
           " right=" + Number(page.marginRight) + " bottom=" + Number(page.marginBottom) +
           " orientation=" + (page.landscape ? "landscape" : "portrait") + "\n";
    if (!label.printer.empty()) {
        out += std::string(kPrinter) + " name=" + Quoted(label.printer) + "\n";
    }
    for (const LabelObject& object : label.objects) {
        WriteObject(out, object);
    }
    return out;
}

std::string LabelParseError::Text() const {
    return line == 0 ? message : "строка " + std::to_string(line) + ": " + message;
}

// Builds into a local result and assigns label only at the end, which is how a failed parse leaves
// the caller's template unchanged.
bool ParseLabelTemplate(std::string_view text, LabelTemplate& label, LabelParseError& error) {
    error = {};
    // The size is checked first, so oversized text is refused before it is scanned.
    if (text.size() > kMaxLabelFileBytes) {
        error.message = "файл больше " + std::to_string(kMaxLabelFileBytes) + " байт";
        return false;
    }
    if (!ValidUtf8(text)) {
        error.message = "текст не в кодировке UTF-8";
        return false;
    }
    LabelTemplate result;
    // Only objects given in the text reach the result, whatever a default-built template holds.
    result.objects.clear();
    bool headerSeen = false;
    bool pageSeen = false;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        // Lines are split on \n and a final \r is dropped, so CRLF files read the same. Text
        // ending in \n yields no extra empty line, because start then equals the size.
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // The count includes blank and comment lines, so messages point at the line as an editor
        // shows it.
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.size() > kMaxLineBytes) {
            error = {lineNumber, "строка слишком длинная"};
            return false;
        }
        const std::size_t first = line.find_first_not_of(" \t");
        // Lines made only of blanks, and lines whose first non-blank character is #, are skipped
        // both before and after the header.
        if (first == std::string_view::npos || line[first] == '#') {
            continue;
        }
        if (!headerSeen) {
            if (!ReadHeader(line.substr(first), error, lineNumber)) {
                return false;
            }
            headerSeen = true;
            continue;
        }
        std::string word;
        std::vector<Field> split;
        if (auto fail = SplitLine(line, word, split)) {
            error = {lineNumber, fail->message};
            return false;
        }
        Fields fields(std::move(split));
        std::optional<Fail> fail;
        if (word == kPage) {
            if (pageSeen) {
                fail = Fail{"страница задана дважды"};
            } else {
                pageSeen = true;
                fail = ReadPage(fields, result.page);
            }
        } else if (word == kPrinter) {
            // A printer line needs name; a later printer line is accepted and its name replaces
            // the earlier one.
            fail = fields.Text("name", result.printer, true);
        } else if (std::optional<LabelObjectKind> kind = ObjectKind(word)) {
            // The limit is checked before the object is read, so the 501st object line fails on
            // the count rather than on its contents.
            if (result.objects.size() >= kMaxLabelObjects) {
                fail = Fail{"больше " + std::to_string(kMaxLabelObjects) + " объектов"};
            } else {
                LabelObject object;
                object.kind = *kind;
                fail = ReadObject(fields, object);
                result.objects.push_back(std::move(object));
            }
        } else {
            fail = Fail{"неизвестная строка \"" + word + "\""};
        }
        // Unknown keys are reported only when the line's own reader succeeded, so a bad value is
        // named before a stray key.
        if (!fail) {
            fail = fields.Unknown();
        }
        if (fail) {
            error = {lineNumber, fail->message};
            return false;
        }
    }
    if (!headerSeen) {
        error = {0, "файл пуст"};
        return false;
    }
    if (!pageSeen) {
        error = {0, "нет строки \"page\""};
        return false;
    }
    label = std::move(result);
    return true;
}

}  // namespace nocturna
