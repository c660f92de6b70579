/*
 * Encodes a text as Code 39 with zint, renders it to zint's vector form and turns the bar
 * rectangles into alternating bar and space widths. Each element is narrow or wide, with the wide
 * ones set to the given ratio. Also takes the human-readable text zint produces, without its '*'
 * delimiters.
 */
#include "tools/labels/Code39Pattern.h"

#include <zint.h>

#include <cmath>
#include <memory>

namespace nocturna {
namespace {

// Frees the zint symbol on every return path.
struct SymbolDeleter {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

// zint's Code 39 has wide elements of two modules; anything else would not be Code 39.
constexpr int kZintWide = 2;
// zint's option for the modulo-43 check character of Code 39.
constexpr int kZintCheckDigit = 1;

}  // namespace

bool MakeCode39(std::string_view text, double ratio, bool checkDigit, Code39Pattern& pattern,
                std::string& error) {
    pattern = {};
    if (text.empty()) {
        error = "нет текста для штрих-кода";
        return false;
    }
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol) {
        error = "zint: нет памяти";
        return false;
    }
    symbol->symbology = BARCODE_CODE39;
    symbol->show_hrt = 1;
    symbol->option_2 = checkDigit ? kZintCheckDigit : 0;
    const int result =
        ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
    // Results below ZINT_ERROR are warnings, and the encoding is kept.
    if (result >= ZINT_ERROR) {
        error =
            "штрих-код Code 39 не построен (допустимы латинские буквы, цифры, пробел и "
            "-.$/+%): " +
            std::string(symbol->errtxt);
        return false;
    }
    if (ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR || symbol->vector == nullptr ||
        symbol->width <= 0) {
        error = "zint: " + std::string(symbol->errtxt);
        return false;
    }
    // The vector is in zint's own units; one module is its width over the module count.
    const double unit = symbol->vector->width / symbol->width;
    double previousEnd = 0.0;
    bool first = true;
    auto modules = [unit](double length) { return static_cast<int>(std::lround(length / unit)); };
    // Only one module or two and more matters. With ratio 2.5 a narrow-wide-narrow run becomes 1,
    // 2.5, 1.
    auto element = [ratio](int count) { return count >= kZintWide ? ratio : 1.0; };
    // Each rectangle is a bar and the distance from the previous bar's end is the space between.
    // The first element is therefore a bar, and bars that touch add no space.
    for (const zint_vector_rect* rect = symbol->vector->rectangles; rect != nullptr;
         rect = rect->next) {
        if (!first) {
            const int gap = modules(rect->x - previousEnd);
            if (gap > 0) {
                pattern.elements.push_back(element(gap));
            }
        }
        pattern.elements.push_back(element(modules(rect->width)));
        previousEnd = rect->x + rect->width;
        first = false;
    }
    for (double width : pattern.elements) {
        pattern.width += width;
    }
    // The carried text without the '*' start and stop characters zint shows around it.
    for (const unsigned char* c = symbol->text; *c != 0; ++c) {
        if (*c != '*') {
            pattern.text += static_cast<char>(*c);
        }
    }
    return true;
}

}  // namespace nocturna
