#pragma once

#include <array>
#include <string_view>
#include <unordered_map>

#include <QFont>
#include <QFontMetrics>

namespace nocturna::views {

// Widths of UTF-8 texts in one font, summed from each character's advance. Thousands of
// cells are measured after every refresh of a large table; adding cached advances spares a
// text layout per cell. Kerning is left out, which the margins beside the texts absorb.
class TextWidths {
  public:
    explicit TextWidths(const QFont& font);

    int Width(std::string_view utf8);
    // Exact width by the font's own layout, for the few texts that set a column's start.
    int ExactWidth(std::string_view utf8) const;

  private:
    int Advance(char32_t character);

    static constexpr char32_t kAsciiEnd = 128;

    QFontMetrics metrics_;
    std::array<int, kAsciiEnd> ascii_{};
    std::unordered_map<char32_t, int> others_;
};

}  // namespace nocturna::views
