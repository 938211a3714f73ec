/*
 * Answers item information and single properties on POSIX systems from one statx call that follows
 * links, an lstat for the link flag and the name's leading dot. ReadFacts fills an ItemFacts
 * first. ItemInfoText then formats those facts into a fixed buffer, and FileManagerItemProperty
 * copies one of them into the host result. Type and creator codes travel as an 8-byte extended
 * attribute, each code most significant byte first. A missing or short attribute reads as zeros.
 * Dates reach the info text as seconds since 1904 and the property results as local-time stamps.
 */
#include "files/operations/item_info.h"

#include "base/byte_order.h"
#include "base/error_codes.h"
#include "base/file_access.h"
#include "base/unique_fd.h"
#include "core/texts/safe_strings.h"
#include "core/texts/time_text.h"
#include "files/paths/path_utilities.h"
#include "hostapi/host.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace vell::files {
namespace {

// Both parts of the info text are formatted into this one buffer, so the file-only part gets only
// the room the common part leaves.
constexpr size_t kInfoTextSize = 200;
// With kAliasCreator, these are the stored codes that make property 20 report an alias even when
// the item is not a symbolic link.
constexpr FourCC kAliasType("alis");
constexpr FourCC kAliasCreator("MACS");

// item describes what the path leads to after links are followed; isLink and hidden describe the
// path itself.
struct ItemFacts {
    struct statx item; // followed
    bool isLink = false;
    bool hidden = false;
};

// Fails with the errno status when the followed item cannot be read, so a link that leads nowhere
// fails here. Trailing separators are dropped before lstat and the base name, so that a path
// ending in a separator is still tested as the link and name it spells.
Status ReadFacts(const std::string& path, ItemFacts& facts) {
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &facts.item) != 0)
        return ErrnoToOSErr(errno);
    std::string trimmed = WithoutTrailingSeparators(path);
    struct stat link;
    facts.isLink = lstat(trimmed.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    facts.hidden = PathBaseName(trimmed.c_str())[0] == '.';
    return err::kNoError;
}

// Uses the birth time only when statx set STATX_BTIME in stx_mask, otherwise the modification
// time.
int64_t CreationTime(const struct statx& item) {
    return (item.stx_mask & STATX_BTIME) != 0 ? item.stx_btime.tv_sec : item.stx_mtime.tv_sec;
}

// Shifts Unix seconds to the 1904 epoch and clamps into 32 bits: moments before 1904 become 0 and
// those past the range become 0xFFFFFFFF instead of wrapping.
uint32_t SecondsSince1904(int64_t unixSeconds) {
    return static_cast<uint32_t>(std::clamp<int64_t>(unixSeconds + kSeconds1904To1970, 0, 0xFFFFFFFFll));
}

bool IsFolder(const struct statx& item) {
    return S_ISDIR(item.stx_mode);
}

// Locked when no write bit is set for owner, group or others: mode 0444 is locked, 0644 is not.
bool IsLocked(const struct statx& item) {
    return (item.stx_mode & 0222) == 0;
}

// localtime_r gives local wall-clock fields; tm_mon counts from 0 and tm_year from 1900, hence the
// +1 and +1900.
void SetTimeStampResult(HostData* result, int64_t unixSeconds) {
    time_t moment = static_cast<time_t>(unixSeconds);
    struct tm local {};
    localtime_r(&moment, &local);
    host::DateTime stamp;
    stamp.SetNormalizedDate(static_cast<int16_t>(local.tm_mon + 1), static_cast<int16_t>(local.tm_mday),
                            static_cast<int16_t>(local.tm_year + 1900));
    stamp.SetNormalizedTime(local.tm_hour, static_cast<int16_t>(local.tm_min),
                            static_cast<int16_t>(local.tm_sec));
    host::DataRef(result).SetAsTimeStamp(stamp);
}

void SetBooleanResult(HostData* result, bool value) {
    host::DataRef(result).SetAsNumber(host::FixPt(value ? 1 : 0), kNativeBoolean);
}

void SetTextResult(HostData* result, const std::string& text) {
    host::DataRef(result).SetAsText(text, host::Locale(kLocaleCurrent));
}

} // namespace

// Only a read of exactly 8 bytes counts; a missing attribute, an error or a value of another
// length gives zero codes. getxattr follows a link to its target.
TypeCreator ReadTypeCreator(const std::string& path) {
    uint8_t bytes[8];
    if (getxattr(path.c_str(), kTypeCreatorAttribute, bytes, sizeof bytes) != sizeof bytes)
        return {};
    return TypeCreator{FourCC(LoadBE32(bytes)), FourCC(LoadBE32(bytes + 4))};
}

// Stores both codes most significant byte first, the order ReadTypeCreator reads. Opening for
// writing makes a folder fail with EISDIR, answered as not-a-file, and an item without write
// permission fails at the open.
Status WriteTypeCreator(const std::string& path, TypeCreator codes) {
    uint8_t bytes[8];
    StoreBigEndian(bytes, codes.type.value());
    StoreBigEndian(bytes + 4, codes.creator.value());
    // Opened for writing, so reached as every file to be written is (base/file_place.h).
    const UniqueFd file(OpenPath(path, O_WRONLY));
    if (!file.Valid())
        return errno == EISDIR ? err::kNotAFile : ErrnoToOSErr(errno);
    return fsetxattr(file.Get(), kTypeCreatorAttribute, bytes, sizeof bytes, 0) == 0 ? err::kNoError
                                                                                     : ErrnoToOSErr(errno);
}

// Fails with ReadFacts's status. Otherwise it writes the four common lines, then the file-only
// lines, in which the resource size is always 0.
Result<std::string> ItemInfoText(const std::string& path) {
    ItemFacts facts;
    if (Status status = ReadFacts(path, facts); !status.ok())
        return status;
    char created[32], modified[32];
    (void)FormatDateTime1904(SecondsSince1904(CreationTime(facts.item)), created, sizeof created);
    (void)FormatDateTime1904(SecondsSince1904(facts.item.stx_mtime.tv_sec), modified, sizeof modified);
    char text[kInfoTextSize];
    bool folder = IsFolder(facts.item);
    int length = FormatString(text, sizeof text, "Created: %s\rModified: %s\rInvisible: %c\rDirectory: %c\r",
                              created, modified, facts.hidden ? '1' : '0', folder ? '1' : '0');
    // A length below the buffer size means the common part was not cut, so text + length still
    // lies inside the buffer; folders get only the common lines.
    if (!folder && length >= 0 && static_cast<size_t>(length) < sizeof text) {
        TypeCreator codes = ReadTypeCreator(path);
        FormatString(
            text + length, sizeof text - static_cast<size_t>(length),
            "Data size (b): %llu\rResource size (b): %llu\rLocked: %c\rAlias: %c\rType: %s\rCreator: %s\r",
            static_cast<unsigned long long>(facts.item.stx_size), 0ull, IsLocked(facts.item) ? '1' : '0',
            facts.isLink ? '1' : '0', FourCharCodeText(codes.type).c_str(),
            FourCharCodeText(codes.creator).c_str());
    }
    return std::string(text);
}

// The facts are read before the switch, so every property, even one that needs none of them, fails
// when the path cannot be read. An unknown number leaves result untouched and answers no error.
Status FileManagerItemProperty(const std::string& path, int32_t property, HostData* result) {
    ItemFacts facts;
    if (Status status = ReadFacts(path, facts); !status.ok())
        return status;
    switch (property) {
    case kPropertyCreationDate:
        SetTimeStampResult(result, CreationTime(facts.item));
        break;
    case kPropertyModificationDate:
    case kPropertyAccessDate: // the modification date: scripts read property 3 as such
        SetTimeStampResult(result, facts.item.stx_mtime.tv_sec);
        break;
    // True for a symbolic link, or for a file carrying the alias type and creator codes.
    case kPropertyIsAlias: {
        TypeCreator codes = ReadTypeCreator(path);
        SetBooleanResult(result,
                         facts.isLink || (codes.type == kAliasType && codes.creator == kAliasCreator));
        break;
    }
    case kPropertyIsDirectory:
        SetBooleanResult(result, IsFolder(facts.item));
        break;
    case kPropertyIsHidden:
        SetBooleanResult(result, facts.hidden);
        break;
    case kPropertyIsLocked:
        SetBooleanResult(result, IsLocked(facts.item));
        break;
    case kPropertyDataSize:
        // The full 64-bit size as decimal text.
        SetTextResult(result, std::to_string(static_cast<unsigned long long>(facts.item.stx_size)));
        break;
    case kPropertyResourceSize:
        return err::kNotImplemented;
    case kPropertyMacCreator:
        // Hex of the code's value, while the info text shows printable codes as characters.
        SetTextResult(result, FourCharCodeHex(ReadTypeCreator(path).creator));
        break;
    case kPropertyMacType:
        SetTextResult(result, FourCharCodeHex(ReadTypeCreator(path).type));
        break;
    default:
        break;
    }
    return err::kNoError;
}

} // namespace vell::files
