/*
 * Implements bounded copying, appending, measuring and formatting into caller buffers, plus case
 * changes and copies. Utf8PrefixLength picks the longest fitting prefix and calls Utf8CutLength
 * when the limit lands inside a character. CopyWhole, the printf variants and FormatString apply
 * these after their own length limits. Each bounded operation checks its pointers and size first,
 * and whenever it writes to the destination it leaves it terminated.
 */
#include "core/texts/safe_strings.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace vell {
namespace {

bool IsContinuation(unsigned char c) {
    // Continuation bytes have the form 10xxxxxx.
    return (c & 0xC0) == 0x80;
}

// The number of bytes of the sequence that this lead byte starts; 1 for bytes that cannot start one.
size_t SequenceLength(unsigned char lead) {
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

bool ValidSize(size_t size) {
    // A size of 0 leaves no room even for the terminator, so it is refused along with sizes above
    // kStrMaxSize.
    return size != 0 && size <= kStrMaxSize;
}

// Copies at most `room` bytes of src to dest and terminates; answers whether the whole text fitted.
bool CopyWhole(char* dest, size_t room, const char* src) {
    // dest must have room + 1 bytes, since the terminator goes behind the kept bytes.
    size_t length = std::strlen(src);
    size_t kept = Utf8PrefixLength(src, length, room);
    std::memmove(dest, src, kept);
    dest[kept] = '\0';
    return kept == length;
}

} // namespace

size_t Utf8CutLength(const char* text, size_t length) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t start = length;
    size_t continuations = 0;
    // Walks back over at most three continuation bytes, the most that a four-byte character has
    // after its lead.
    while (start > 0 && continuations < 3 && IsContinuation(bytes[start - 1])) {
        --start;
        ++continuations;
    }
    if (start == 0)
        return length;
    size_t lead = start - 1;
    // Four continuation bytes in a row cannot belong to one character.
    if (IsContinuation(bytes[lead]))
        return length; // not UTF-8 here: nothing to protect
    size_t expected = SequenceLength(bytes[lead]);
    // For example, "x" then the lead of a two-byte character, length 2: lead is 1, expected is 2,
    // only 1 byte is present, so 1 is kept. A complete sequence, or an ASCII byte before stray
    // continuations, keeps everything.
    return length - lead < expected ? lead : length;
}

size_t Utf8PrefixLength(const char* text, size_t length, size_t maxBytes) {
    if (length <= maxBytes)
        return length;
    // The byte just behind the cut tells whether the cut splits a character.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    // For example, 254 bytes plus a two-byte character with maxBytes 255: byte 255 is a
    // continuation, so Utf8CutLength checks the first 255 bytes and drops the lone lead, keeping
    // 254.
    if (!IsContinuation(bytes[maxBytes]))
        return maxBytes;
    return Utf8CutLength(text, maxBytes);
}

Status SafeStrCopy(char* dest, size_t size, const char* src) {
    if (dest == nullptr || !ValidSize(size))
        return err::kStrInvalidArgument;
    // A null source still empties the destination, so it holds a terminated text.
    if (src == nullptr) {
        dest[0] = '\0';
        return err::kStrInvalidArgument;
    }
    return CopyWhole(dest, size - 1, src) ? err::kNoError : err::kStrTruncated;
}

Status SafeStrCat(char* dest, size_t size, const char* src) {
    if (dest == nullptr || !ValidSize(size) || src == nullptr)
        return err::kStrInvalidArgument;
    // strnlen never reads past size; after the check below, used is at most size - 1, so the room
    // passed on is not negative.
    size_t used = strnlen(dest, size);
    if (used == size)
        return err::kStrInvalidArgument; // no terminator within size
    return CopyWhole(dest + used, size - 1 - used, src) ? err::kNoError : err::kStrTruncated;
}

Status SafeStrLength(const char* text, size_t size, size_t* length) {
    // Zeroed first, so a caller that passed a pointer sees 0 on every failure.
    if (length != nullptr)
        *length = 0;
    if (text == nullptr || !ValidSize(size) || length == nullptr)
        return err::kStrInvalidArgument;
    size_t found = strnlen(text, size);
    if (found == size)
        return err::kStrInvalidArgument;
    *length = found;
    return err::kNoError;
}

Status SafeStrVPrintf(char* dest, size_t size, const char* format, va_list args) {
    if (dest == nullptr || !ValidSize(size))
        return err::kStrInvalidArgument;
    if (format == nullptr) {
        dest[0] = '\0';
        return err::kStrInvalidArgument;
    }
    int needed = std::vsnprintf(dest, size, format, args);
    if (needed < 0) {
        dest[0] = '\0';
        return err::kStrInvalidArgument;
    }
    // vsnprintf answers the full length; a value of size or more means the text was cut at size -
    // 1 bytes, possibly inside a character.
    if (static_cast<size_t>(needed) < size)
        return err::kNoError;
    // For example, size 4 and "ab" followed by a two-byte character: vsnprintf leaves "ab" and the
    // lead, Utf8CutLength(dest, 3) answers 2, and the text ends after "ab".
    dest[Utf8CutLength(dest, size - 1)] = '\0';
    return err::kStrTruncated;
}

Status SafeStrPrintf(char* dest, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Status status = SafeStrVPrintf(dest, size, format, args);
    va_end(args);
    return status;
}

Status SafeWStrCopy(char16_t* dest, size_t size, const char16_t* src) {
    if (dest == nullptr || !ValidSize(size))
        return err::kStrInvalidArgument;
    if (src == nullptr) {
        dest[0] = u'\0';
        return err::kStrInvalidArgument;
    }
    size_t length = 0;
    while (src[length] != u'\0')
        ++length;
    // A text of length units fits only when length + 1 <= size.
    size_t kept = length < size ? length : size - 1;
    // Do not keep the first half of a surrogate pair without its second half.
    if (kept < length && kept > 0 && src[kept - 1] >= 0xD800 && src[kept - 1] <= 0xDBFF)
        --kept;
    std::memmove(dest, src, kept * sizeof(char16_t));
    dest[kept] = u'\0';
    return kept == length ? err::kNoError : err::kStrTruncated;
}

std::optional<std::string> StrDup(const char* text) {
    if (text == nullptr)
        return std::nullopt;
    return std::string(text);
}

void StrToUpper(char* text) {
    // Each byte goes through unsigned char because toupper and tolower take values of unsigned
    // char or EOF; a null text changes nothing.
    for (; text != nullptr && *text != '\0'; ++text)
        *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
}

void StrToLower(char* text) {
    for (; text != nullptr && *text != '\0'; ++text)
        *text = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
}

int FormatString(char* dest, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int needed = std::vsnprintf(dest, size, format, args);
    va_end(args);
    // needed is returned even when the text was cut, so callers can compare it with size; with
    // size 0 nothing is written and nothing is cut.
    if (needed >= 0 && size > 0 && static_cast<size_t>(needed) >= size)
        dest[Utf8CutLength(dest, size - 1)] = '\0';
    return needed;
}

} // namespace vell
