#include "objects/case_mapping.h"

#include <locale.h>
#include <wctype.h>

namespace hostapi::objects {

namespace {

// The Unicode character tables of the C library, in its UTF-8 locale; null when the locale is missing,
// and then only ASCII letters change case.
locale_t UnicodeLocale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return locale;
}

} // namespace

char32_t UpperCase(char32_t c) {
    if (locale_t l = UnicodeLocale()) {
        return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), l));
    }
    return c >= 'a' && c <= 'z' ? c - 32 : c;
}

char32_t LowerCase(char32_t c) {
    if (locale_t l = UnicodeLocale()) {
        return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), l));
    }
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

} // namespace hostapi::objects
