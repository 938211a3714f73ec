// Small readers and rewriters of texts: blanks, signs and decimal numbers, lines of a byte range, tokens,
// numeric entities, file-name extensions and pipe separators.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vell {

// Skips blanks and tabs, then consumes one "-" when there is one and reports it in `negative`.
void SkipBlanksReadSign(const char*& position, bool& negative);

// Reads an unsigned decimal number (saturated at 0xFFFFFFFF), blanks and tabs allowed before and after
// it. Answers 0 at the terminator, leaving the position on it, or at the end of the text; -1 on any other
// character. The value is 0 when no digit came.
int ScanDecimal(const char*& position, uint32_t& value, char terminator);

// Copies one line of [position, end) into the buffer, ending at LF, CR or CR LF (the ending is consumed,
// not copied) or when size - 1 bytes are copied (then before a character that would be split, and a line
// ending that follows directly is consumed too). Answers the length including the terminator: 0 at the
// end of the range, 1 (an empty text) when size is below 2.
size_t ReadLine(const char*& position, const char* end, char* buffer, size_t size);

// The standard token splitter: answers the token at *position (none when *position is none), ends it at
// the first delimiter with a terminator and moves *position behind it, or to none when the text ends.
char* StrSep(char** position, const char* delimiters);

// "#" -> "&#35;", "&" -> "&#38;", LF -> "&#10;", CR -> "&#13;". Defined here: the ID3 module, which
// takes nothing else of this library, uses it.
inline std::string EncodeNumericEntities(const char* text) {
    std::string encoded;
    for (; text != nullptr && *text != '\0'; ++text) {
        switch (*text) {
        case '#':
            encoded += "&#35;";
            break;
        case '&':
            encoded += "&#38;";
            break;
        case '\n':
            encoded += "&#10;";
            break;
        case '\r':
            encoded += "&#13;";
            break;
        default:
            encoded += *text;
        }
    }
    return encoded;
}
// "&#" digits, with an optional ";" consumed, -> the character of that number; "?" for numbers above 255
// (and for 0, which would end the text). "&#" without a digit stays as it is.
std::string DecodeNumericEntities(const char* text);

// The text after the last "."; the end of the text when there is none (null for null).
const char* GetExtension(const char* text);
// Replaces each "|" by a blank, in place.
void PipesToSpaces(char* text);

} // namespace vell
