#include "device/JsonExtract.h"

#include "storage/NumberText.h"
#include "storage/TextCodecs.h"

namespace nocturna {
namespace {

constexpr char kQuote = '"';
constexpr char kColon = ':';
// Where an unquoted value ends.
constexpr std::string_view kValueEnds = ",\"}";

// Position just after the first "key" (quotes included) whose opening quote is at or after
// `from`, or npos. The key is searched without building the quoted pattern, as this runs for
// every uplink.
std::size_t AfterQuotedKey(std::string_view json, std::string_view key, std::size_t from) {
    std::size_t at = json.find(key, from + 1);
    while (at != std::string_view::npos) {
        const std::size_t after = at + key.size();
        if (json[at - 1] == kQuote && after < json.size() && json[after] == kQuote) {
            return after + 1;
        }
        at = json.find(key, at + 1);
    }
    return std::string_view::npos;
}

bool CharAt(std::string_view json, std::size_t position, char expected) {
    return position < json.size() && json[position] == expected;
}

// An unterminated value runs to the end of the text less its last character: the network
// server's text ends in "}", which is not part of the value. Never negative.
std::size_t UnterminatedEnd(std::string_view json, std::size_t start) {
    return json.size() > start ? json.size() - 1 : start;
}

std::string_view Slice(std::string_view json, std::size_t start, std::size_t end) {
    return end > start ? json.substr(start, end - start) : std::string_view{};
}

// The value at `start` up to the first ',', '"' or '}', and where it stopped.
std::string_view UnquotedValue(std::string_view json, std::size_t start, std::size_t& stop) {
    stop = json.find_first_of(kValueEnds, start);
    if (stop == std::string_view::npos) {
        stop = UnterminatedEnd(json, start);
    }
    return Slice(json, start, stop);
}

}  // namespace

std::string_view JsonStringView(std::string_view json, std::string_view key) {
    const std::size_t after = AfterQuotedKey(json, key, 0);
    if (after == std::string_view::npos || !CharAt(json, after, kColon) ||
        !CharAt(json, after + 1, kQuote)) {
        return {};
    }
    const std::size_t start = after + 2;
    std::size_t end = json.find(kQuote, start);
    if (end == std::string_view::npos) {
        end = UnterminatedEnd(json, start);
    }
    return Slice(json, start, end);
}

std::string_view JsonValueView(std::string_view json, std::string_view key) {
    const std::size_t after = AfterQuotedKey(json, key, 0);
    if (after == std::string_view::npos || !CharAt(json, after, kColon)) {
        return {};
    }
    std::size_t stop = 0;
    return UnquotedValue(json, after + 1, stop);
}

std::size_t JsonValueViews(std::string_view json, std::string_view key,
                           std::vector<std::string_view>& values) {
    values.clear();
    std::size_t from = 0;
    while (values.size() < kMaxJsonValues) {
        const std::size_t after = AfterQuotedKey(json, key, from);
        if (after == std::string_view::npos || !CharAt(json, after, kColon)) {
            break;
        }
        std::size_t start = after + 1;
        if (CharAt(json, start, kQuote)) {
            ++start;
        }
        std::size_t stop = 0;
        // Without a stopping character the value runs to the end of the text less its last
        // character, as for a single value; the search then ends.
        values.push_back(UnquotedValue(json, start, stop));
        // The next search starts at the stopping character itself, so a closing quote can
        // open the next pattern as it would in the remaining text.
        from = stop;
    }
    return values.size();
}

std::string GetJsonString(std::string_view json, std::string_view key) {
    return std::string(JsonStringView(json, key));
}

std::string GetJsonValue(std::string_view json, std::string_view key) {
    return std::string(JsonValueView(json, key));
}

std::size_t GetJsonValues(std::string_view json, std::string_view key,
                          std::vector<std::string>& values) {
    std::vector<std::string_view> views;
    JsonValueViews(json, key, views);
    values.assign(views.begin(), views.end());
    return values.size();
}

std::int32_t JsonInteger(std::string_view text) {
    return ParseLeadingInt(text);
}

double JsonDecimal(std::string_view text) {
    return ParseDecimal(text);
}

}  // namespace nocturna
