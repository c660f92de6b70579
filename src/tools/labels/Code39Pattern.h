#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nocturna {

// The bars of a Code 39 symbol, encoded by zint: element widths from left to right, bars and
// spaces alternating and starting with a bar, in narrow-element units with the wide elements
// at the requested ratio. No quiet zones.
struct Code39Pattern {
    std::vector<double> elements;
    // Sum of the elements.
    double width = 0.0;
    // What the symbol carries, as shown under it: upper case, with the check character when
    // one was asked for.
    std::string text;
};

// False with a reason in the operator's language when zint cannot encode the text (an
// empty text, characters outside Code 39's set); never throws. Lower-case letters are
// encoded as upper case, as zint does.
bool MakeCode39(std::string_view text, double ratio, bool checkDigit, Code39Pattern& pattern,
                std::string& error);

}  // namespace nocturna
