// The simple (one code point to one) upper and lower case of a code point, by the platform's Unicode
// tables. A code point without a case, or one the tables do not know, maps to itself.
#pragma once

namespace hostapi::objects {

char32_t UpperCase(char32_t c);
char32_t LowerCase(char32_t c);

} // namespace hostapi::objects
