#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nocturna {

// The payloads of the base-station topic tree: code page 1251 text, often followed by "@"
// and the sender's time.

// The leading decimal integer (white space and sign allowed); 0 when the payload does not
// start with a number. Values past the 32-bit range saturate, so a non-zero status never
// reads as 0.
std::int32_t StatusValue(std::string_view payload);

// The decimal number at the start, "," or "." as separator (ParseDecimal); reading stops
// where the number ends, so the time suffix does not disturb it. 0.0 when there is none.
double MeasuredValue(std::string_view payload);

// The LBS message time of a payload: the milliseconds since 1970 UTC after the first "@",
// in whole seconds, shifted from UTC to local standard time (biasMinutes = UTC minus local
// standard time, daylight saving not counted). 0 (no time) without "@", for an unreadable
// number, and for a time that 32 bits cannot hold, which would otherwise wrap to a wrong
// date.
std::int32_t MessageTime(std::string_view payload, int biasMinutes);

// A message time as "%02d:%02d:%02d  %02d/%02d/%04d" (read as if it were UTC).
std::string MessageTimeText(std::int32_t time);

}  // namespace nocturna
