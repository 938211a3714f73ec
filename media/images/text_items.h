// The user-data types that images' text items are filed under, and what the codecs share to read them.
#pragma once

#include "base/fourcc.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vell::images {

inline constexpr FourCC kItemName("\xA9"
                                  "nam");
inline constexpr FourCC kItemAuthor("\xA9"
                                    "aut");
inline constexpr FourCC kItemDescription("\xA9"
                                         "des");
inline constexpr FourCC kItemCopyright("\xA9"
                                       "cpy");
inline constexpr FourCC kItemCreationDate("\xA9"
                                          "day");
inline constexpr FourCC kItemSoftware("\xA9"
                                      "swr");
inline constexpr FourCC kItemDisclaimer("\xA9"
                                        "dis");
inline constexpr FourCC kItemWarning("\xA9"
                                     "wrn");
inline constexpr FourCC kItemSource("\xA9"
                                    "src");
inline constexpr FourCC kItemComment("\xA9"
                                     "cmt");
inline constexpr FourCC kItemMake("\xA9"
                                  "mak");
inline constexpr FourCC kItemModel("\xA9"
                                   "mod");
inline constexpr FourCC kItemHostComputer("\xA9"
                                          "hst");

// The item type of a PNG text keyword ("Title", "Author", "Comment"...; case is ignored); none for a
// keyword that names no item, such as the private ones ("date:create").
std::optional<FourCC> TextItemTypeForKeyword(std::string_view keyword);

// An item's text from stored bytes: up to the first NUL, at most kMaxTextItemBytes bytes.
std::string TextItemFromBytes(const uint8_t* bytes, size_t size);

} // namespace vell::images
