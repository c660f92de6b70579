/*
 * Measures UTF-8 texts in one font by adding up the advance of each character. ASCII advances come
 * from a 128-entry table filled at construction. Other characters are measured on first sight and
 * kept in a map. ExactWidth instead has the font lay out the whole string.
 */
#include "views/TextWidths.h"

#include <QString>

namespace nocturna::views {
namespace {

constexpr unsigned char kContinuationMask = 0xC0;
constexpr unsigned char kContinuation = 0x80;

// The next character of a UTF-8 text; a malformed byte stands for itself.
char32_t NextCharacter(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at++]);
    int extra = 0;
    char32_t value = lead;
    // Lead bytes set the sequence length and keep their payload bits. For example, 0xC3 gives one
    // extra byte and value 0x03; with the continuation byte 0xA9 the loop makes 3<<6 | 0x29 =
    // 0xE9.
    if (lead >= 0xF0) {
        extra = 3;
        value = lead & 0x07;
    } else if (lead >= 0xE0) {
        extra = 2;
        value = lead & 0x0F;
    } else if (lead >= 0xC0) {
        extra = 1;
        value = lead & 0x1F;
    }
    for (; extra > 0 && at < text.size(); --extra) {
        const auto next = static_cast<unsigned char>(text[at]);
        // A byte that is not a continuation ends the sequence early and is left for the next call.
        if ((next & kContinuationMask) != kContinuation) {
            break;
        }
        value = value << 6 | (next & 0x3F);
        ++at;
    }
    return value;
}

}  // namespace

TextWidths::TextWidths(const QFont& font) : metrics_(font) {
    for (char32_t c = 0; c < kAsciiEnd; ++c) {
        ascii_[c] = metrics_.horizontalAdvance(QChar(c));
    }
}

// This method is not const because Advance stores the advance of each new non-ASCII character in
// the map.
int TextWidths::Width(std::string_view utf8) {
    int width = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        width += Advance(NextCharacter(utf8, at));
    }
    return width;
}

int TextWidths::ExactWidth(std::string_view utf8) const {
    return metrics_.horizontalAdvance(
        QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

int TextWidths::Advance(char32_t character) {
    if (character < kAsciiEnd) {
        return ascii_[character];
    }
    const auto found = others_.find(character);
    if (found != others_.end()) {
        return found->second;
    }
    const int advance = metrics_.horizontalAdvance(QString::fromUcs4(&character, 1));
    others_.emplace(character, advance);
    return advance;
}

}  // namespace nocturna::views
