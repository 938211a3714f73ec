/*
 * Maps PNG text keywords to item types by a case-insensitive search of a fixed table. It also
 * turns stored item bytes into text, cut at the first NUL and at kMaxTextItemBytes.
 */
#include "media/images/text_items.h"

#include "media/images/image_codec.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace vell::images {
namespace {

struct KeywordType {
    const char* keyword;
    FourCC type;
};

// The keywords PNG defines for its text chunks.
constexpr KeywordType kKeywordTypes[] = {
    {"Title", kItemName},
    {"Author", kItemAuthor},
    {"Description", kItemDescription},
    {"Copyright", kItemCopyright},
    {"Creation Time", kItemCreationDate},
    {"Software", kItemSoftware},
    {"Disclaimer", kItemDisclaimer},
    {"Warning", kItemWarning},
    {"Source", kItemSource},
    {"Comment", kItemComment},
};

} // namespace

std::optional<FourCC> TextItemTypeForKeyword(std::string_view keyword) {
    // Comparing lengths first keeps strncasecmp inside the view, which has no NUL, and keeps
    // prefixes such as "Titles" from matching "Title".
    for (const KeywordType& row : kKeywordTypes)
        if (keyword.size() == std::strlen(row.keyword) &&
            strncasecmp(keyword.data(), row.keyword, keyword.size()) == 0)
            return row.type;
    return std::nullopt;
}

std::string TextItemFromBytes(const uint8_t* bytes, size_t size) {
    const auto* text = reinterpret_cast<const char*>(bytes);
    const size_t length = std::min(size, kMaxTextItemBytes);
    // Bytes "ab", NUL, "cd" with size 5 give "ab"; size 0 gives an empty text.
    return std::string(text, std::find(text, text + length, '\0'));
}

} // namespace vell::images
