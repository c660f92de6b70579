#pragma once

#include <string>
#include <string_view>

namespace nocturna::views {

// Texts the operator sorts by (mode names, gateway ids) compare without regard to case, in
// the order of code page 1251: Latin and Cyrillic letters fold to lower case, "Ё" to "ё".

// The text in code page 1251 with every letter in lower case; equal folds compare equal.
std::string FoldCase(std::string_view utf8);

// Negative, 0 or positive as a sorts before, with or after b.
int CompareNoCase(std::string_view a, std::string_view b);

}  // namespace nocturna::views
