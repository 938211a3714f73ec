// What the file functions report about an item: its information text and its single properties. Dates
// come from the file system (the creation date is the birth time where the file system keeps one, else
// the modification date); invisible means a leading dot; an alias is a symbolic link; locked means that
// nobody may write the item; there are no resource forks. Type and creator codes live in the user
// extended attribute "user.vellarion.type-creator" (8 bytes: type, then creator, each most significant
// byte first) where the file system has one, else they are 0. Windows keeps no codes: they read as 0 and
// cannot be written (-4).
#pragma once

#include "base/fourcc.h"
#include "base/status.h"
#include "hostapi/types.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vell::files {

inline constexpr const char* kTypeCreatorAttribute = "user.vellarion.type-creator";

struct TypeCreator {
    FourCC type;
    FourCC creator;
};

// The item's codes; zeros when it has none.
TypeCreator ReadTypeCreator(const std::string& path);
// Stores the codes on the item; 0 or the errno status.
Status WriteTypeCreator(const std::string& path, TypeCreator codes);

// The four characters in reading order when each byte is 32 to 127; else "%08x" of the bytes in
// reverse order.
std::string FourCharCodeText(FourCC code);
// "%08x" of the code's value.
std::string FourCharCodeHex(FourCC code);

// "Created: ...\rModified: ...\rInvisible: 0\rDirectory: 0\r" and, for a file, its sizes, locked and
// alias flags, type and creator; at most 199 bytes. The status of reading the item's information when
// it cannot be read. On Windows: "Created: %s\rModified: %s\rInvisible: %c\rDirectory: %c\r", for a
// file followed by "Data size (b): %lu\rLocked: %c\rAlias: %c\rType: %s\r" (the size's low 32 bits, the
// extension without its dot), dates "DD-MM-YYYY hh:mm:ss" in local time, at most 255 bytes; the
// system's error when the item's facts cannot be read.
Result<std::string> ItemInfoText(const std::string& path);

// Numbers of the item properties.
enum ItemProperty : int32_t {
    kPropertyCreationDate = 1,
    kPropertyModificationDate = 2,
    kPropertyAccessDate = 3,
    kPropertyIsAlias = 20,
    kPropertyIsDirectory = 21,
    kPropertyIsHidden = 22,
    kPropertyIsLocked = 23,
    kPropertyDataSize = 40,
    kPropertyResourceSize = 41,
    kPropertyMacCreator = 60,
    kPropertyMacType = 61,
};

// Sets the result to the item's property (timestamps, booleans or texts); an unknown property leaves
// the result unchanged. Answers 0, -4 for the resource size, or the errno status. On Windows: 1, 2, 3
// creation, last write and last access time as a date (local time); 20 whether it is a shell link that
// resolves; 21, 22, 23 folder, hidden and read-only as booleans; 40 the size as text. 41, 60 and 61: -4;
// other numbers, or a path that is empty: -50.
Status FileManagerItemProperty(const std::string& path, int32_t property, HostData* result);

} // namespace vell::files
