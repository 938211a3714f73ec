/*
 * Implements small forward scanners over C texts. The readers move a caller's position pointer
 * past what they consume, so calls can be chained over one text. ScanDecimal and
 * DecodeNumericEntities share ReadDigits, which saturates instead of overflowing. ReadLine copies
 * bounded lines out of a byte range and cuts long lines at UTF-8 boundaries. StrSep, GetExtension
 * and PipesToSpaces split or rewrite texts in place.
 */
#include "core/texts/text_scanning.h"

#include "core/texts/safe_strings.h"

#include <cstring>

namespace vell {
namespace {

// Only space and tab count, so line endings and other control characters stop the skipping.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

void SkipBlanks(const char*& position) {
    while (IsBlank(*position))
        ++position;
}

// Reads decimal digits into value, saturating at limit; answers whether a digit came.
bool ReadDigits(const char*& position, uint64_t& value, uint64_t limit) {
    bool any = false;
    value = 0;
    for (; IsDigit(*position); ++position) {
        any = true;
        value = value * 10 + static_cast<uint64_t>(*position - '0');
        if (value > limit)
            value = limit;
    }
    return any;
}

} // namespace

void SkipBlanksReadSign(const char*& position, bool& negative) {
    negative = false;
    // A null position leaves negative false and reads nothing.
    if (position == nullptr)
        return;
    SkipBlanks(position);
    if (*position == '-') {
        negative = true;
        ++position;
    }
}

// No digits is not an error: the value stays 0 and only the character after the blanks decides the
// answer.
int ScanDecimal(const char*& position, uint32_t& value, char terminator) {
    value = 0;
    if (position == nullptr)
        return -1;
    SkipBlanks(position);
    uint64_t number = 0;
    ReadDigits(position, number, 0xFFFFFFFFu);
    value = static_cast<uint32_t>(number);
    SkipBlanks(position);
    // The terminator is not consumed. Callers find the position on it and step over it themselves.
    return *position == terminator || *position == '\0' ? 0 : -1;
}

size_t ReadLine(const char*& position, const char* end, char* buffer, size_t size) {
    // A buffer smaller than 2 holds no text. The position is not moved, and the answer 1 stands
    // for an empty text, so a caller's loop does not read this as the end.
    if (size < 2) {
        if (size == 1 && buffer != nullptr)
            buffer[0] = '\0';
        return 1;
    }
    if (position == nullptr || end == nullptr || position >= end)
        return 0;
    size_t room = size - 1;
    const char* lineEnd = position;
    while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r')
        ++lineEnd;
    size_t length = static_cast<size_t>(lineEnd - position);
    size_t kept = length;
    // A long line is cut at the last character boundary within room; for "a\xC3\xA4\xC3\xA4" with
    // room 3 that boundary is 3.
    if (length > room) {
        kept = Utf8PrefixLength(position, length, room);
        // A zero from Utf8PrefixLength means no boundary lies within room, so a plain byte cut is
        // used rather than copying nothing and never advancing.
        if (kept == 0)
            kept = room; // not UTF-8: a byte cut is all there is
    }
    std::memcpy(buffer, position, kept);
    buffer[kept] = '\0';
    position += kept;
    // The ending is consumed only when the whole rest of the line was copied. A cut line keeps its
    // position inside the line, so the next call continues it.
    if (position == lineEnd && position < end) {
        if (*position == '\r' && position + 1 < end && position[1] == '\n')
            position += 2;
        else
            position += 1;
    }
    // The length counts the terminator, so even an empty line answers at least 1, and 0 stays
    // reserved for the end of the range.
    return kept + 1;
}

char* StrSep(char** position, const char* delimiters) {
    if (position == nullptr || *position == nullptr)
        return nullptr;
    char* token = *position;
    // With no delimiters, the whole rest of the text is one token.
    char* stop = delimiters != nullptr ? std::strpbrk(token, delimiters) : nullptr;
    if (stop == nullptr) {
        *position = nullptr;
    } else {
        *stop = '\0';
        *position = stop + 1;
    }
    return token;
}

std::string DecodeNumericEntities(const char* text) {
    std::string decoded;
    while (text != nullptr && *text != '\0') {
        // The third character must be a digit, so "&#;" and "&#x41;" are copied as they are.
        if (text[0] == '&' && text[1] == '#' && IsDigit(text[2])) {
            const char* position = text + 2;
            uint64_t number = 0;
            ReadDigits(position, number, 0xFFFFFFFFu);
            if (*position == ';')
                ++position;
            // Any number from 1 to 255 becomes one byte; 0 and larger numbers, including the
            // saturated 0xFFFFFFFF, become "?".
            decoded += number == 0 || number > 255 ? '?' : static_cast<char>(number);
            text = position;
        } else {
            decoded += *text++;
        }
    }
    return decoded;
}

const char* GetExtension(const char* text) {
    if (text == nullptr)
        return nullptr;
    const char* dot = std::strrchr(text, '.');
    // With no dot, the answer points at the terminator rather than being null, so callers always
    // get a text.
    return dot != nullptr ? dot + 1 : text + std::strlen(text);
}

void PipesToSpaces(char* text) {
    for (; text != nullptr && *text != '\0'; ++text) {
        if (*text == '|')
            *text = ' ';
    }
}

} // namespace vell
