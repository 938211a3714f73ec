/*
 * Maps a character-set name to the host's text-encoding number by a linear, case-sensitive search
 * of a fixed table, answering 1 for a null or unmatched name.
 */
#include "core/texts/charsets.h"

#include <cstring>

namespace vell {
namespace {

struct CharsetEncoding {
    const char* name;
    int32_t encoding;
};

// The numbers are the host's text encodings (kEncodingUTF8 = 1, kEncodingASCII_Windows = 3, ...).
constexpr CharsetEncoding kCharsets[] = {
    {"UTF-8", 1},         {"UTF8", 1},          {"US-ASCII", 3},      {"SJIS", 6},
    {"SJIS-WIN", 7},      {"ISO-8859-1", 5},    {"ISO-8859-2", 20},   {"ISO-8859-3", 23},
    {"ISO-8859-4", 26},   {"ISO-8859-5", 17},   {"ISO-8859-6", 29},   {"ISO-8859-7", 32},
    {"ISO-8859-8", 35},   {"ISO-8859-9", 24},   {"ISO-8859-10", 1},   {"ISO-8859-11", 1},
    {"ISO-8859-12", 1},   {"ISO-8859-13", 1},   {"ISO-8859-14", 1},   {"ISO-8859-15", 36},
    {"WINDOWS-1250", 19}, {"WINDOWS-1251", 16}, {"WINDOWS-1252", 3},  {"WINDOWS-1253", 31},
    {"WINDOWS-1254", 22}, {"WINDOWS-1255", 34}, {"WINDOWS-1256", 28}, {"WINDOWS-1257", 25},
};

} // namespace

int32_t CharsetToTextEncoding(const char* name) {
    if (name == nullptr)
        return 1;
    // Every entry is compared with strcmp, so "utf-8" or a padded name such as "ISO-8859-015"
    // matches nothing and falls through to 1.
    for (const CharsetEncoding& charset : kCharsets) {
        if (std::strcmp(name, charset.name) == 0)
            return charset.encoding;
    }
    return 1;
}

} // namespace vell
