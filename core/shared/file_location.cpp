/*
 * Implements the fixed-size parts of the file-location record. pseudostring keeps a UTF-8 text cut
 * on character boundaries in 128 bytes. pseudovector packs folder names as variable-size records
 * in a 1024-byte area; it tracks the count, the free bytes, the end offset and the last record's
 * offset. Every vector operation checks sizes and offsets against the data area before reading or
 * writing. XFileSpec joins a volume, the folders and a name, and FileSpecToParent and
 * FileSpecItemName use Last and Pop to walk up and name a location.
 */
#include "core/shared/file_location.h"

#include "core/texts/safe_strings.h"

#include <cstring>
#include <optional>

namespace vell {

// ---- pseudostring ----

bool pseudostring::Assign(const char* source) {
    // A null source is stored as the empty text.
    return Assign(source, source == nullptr ? 0 : std::strlen(source));
}

bool pseudostring::Assign(const char* start, size_t length) {
    // The length is shortened to the first NUL within the given length.
    length = start == nullptr ? 0 : strnlen(start, length);
    // The source may lie inside this text: keep a copy before clearing it.
    std::string copy(start == nullptr ? "" : start, length);
    Clear();
    // For example, a 130-byte ASCII text keeps 127 bytes and the call answers false.
    size_t kept = Utf8PrefixLength(copy.data(), copy.size(), kCapacity);
    std::memcpy(text, copy.data(), kept);
    return kept == length;
}

bool pseudostring::Append(const char* source) {
    if (source == nullptr)
        return true;
    // On overflow the joined text is still stored, cut to whole characters, and the call answers
    // false.
    std::string joined = str() + source;
    size_t kept = Utf8PrefixLength(joined.data(), joined.size(), kCapacity);
    Clear();
    std::memcpy(text, joined.data(), kept);
    return kept == joined.size();
}

void pseudostring::Clear() {
    std::memset(text, 0, sizeof text);
}

size_t pseudostring::length() const {
    return strnlen(text, sizeof text);
}

bool pseudostring::operator==(const pseudostring& other) const {
    // The comparison is bounded by the 128-byte field, so a field without a NUL is never read
    // past.
    return std::strncmp(text, other.text, sizeof text) == 0;
}

bool pseudostring::operator==(const char* other) const {
    return other != nullptr && str() == other;
}

// ---- pseudovector ----
//
// The vector may sit in memory that another process writes, so every walk checks the record sizes
// against the data area and answers nothing for a malformed area instead of reading outside it.

namespace {

// With the name's NUL, this header gives the 7-byte record overhead.
constexpr uint32_t kHeaderSize = 6; // name length + 1, record size, back-link

uint16_t ReadU16(const uint8_t* data, uint32_t offset) {
    uint16_t value;
    std::memcpy(&value, data + offset, sizeof value);
    return value;
}

void WriteU16(uint8_t* data, uint32_t offset, uint16_t value) {
    std::memcpy(data + offset, &value, sizeof value);
}

// The back-link is stored as an int16 at bytes 4 and 5 of the record.
int16_t ReadBackLink(const uint8_t* data, uint32_t offset) {
    return static_cast<int16_t>(ReadU16(data, offset + 4));
}

void WriteBackLink(uint8_t* data, uint32_t offset, int32_t link) {
    WriteU16(data, offset + 4, static_cast<uint16_t>(static_cast<int16_t>(link)));
}

// The size of the record at offset, or none when it does not lie whole within [0, end).
std::optional<uint32_t> RecordSize(const uint8_t* data, uint32_t offset, uint32_t end) {
    // The whole header must lie within the area; the stored size must be at least 7 and must end
    // within the area.
    if (offset + kHeaderSize > end)
        return std::nullopt;
    uint32_t size = ReadU16(data, offset + 2);
    if (size < pseudovector::kRecordOverhead || offset + size > end)
        return std::nullopt;
    return size;
}

} // namespace

void pseudovector::Clear() {
    count = 0;
    freeBytes = kDataSize;
    firstOffset = 0;
    endOffset = 0;
    lastOffset = 0;
    std::memset(data, 0, sizeof data);
}

std::string pseudovector::At(uint32_t index) const {
    // Records are found by summing sizes from offset 0. For example, with names "a" (size 8) and
    // "bc" (size 9), index 1 starts at offset 8.
    if (index >= count || endOffset > kDataSize)
        return {};
    uint32_t offset = 0;
    for (uint32_t i = 0;; ++i) {
        std::optional<uint32_t> size = RecordSize(data, offset, endOffset);
        if (!size)
            return {};
        if (i == index) {
            const char* name = reinterpret_cast<const char*>(data + offset + kHeaderSize);
            // The name is read at most to its record's end, so a missing NUL cannot lead past the
            // record.
            return std::string(name, strnlen(name, *size - kHeaderSize));
        }
        offset += *size;
    }
}

std::string pseudovector::Last() const {
    if (count == 0 || endOffset > kDataSize)
        return {};
    // Last reads the record at lastOffset directly, without walking.
    std::optional<uint32_t> size = RecordSize(data, lastOffset, endOffset);
    if (!size)
        return {};
    const char* name = reinterpret_cast<const char*>(data + lastOffset + kHeaderSize);
    return std::string(name, strnlen(name, *size - kHeaderSize));
}

namespace {

bool Consistent(const pseudovector& v) {
    // These invariants are checked before any change. Used plus free bytes must fill the area, the
    // first record must be at 0, the last record must lie within the used part, and an empty count
    // must match an empty area.
    return v.endOffset <= pseudovector::kDataSize && v.freeBytes == pseudovector::kDataSize - v.endOffset &&
           v.firstOffset == 0 && v.lastOffset <= v.endOffset && (v.count == 0) == (v.endOffset == 0);
}

void WriteRecord(uint8_t* data, uint32_t offset, const char* name, uint32_t length, int32_t backLink) {
    // The first field holds the name length plus 1, and the size holds the name length plus 7.
    WriteU16(data, offset, static_cast<uint16_t>(length + 1));
    WriteU16(data, offset + 2, static_cast<uint16_t>(length + pseudovector::kRecordOverhead));
    WriteBackLink(data, offset, backLink);
    std::memcpy(data + offset + kHeaderSize, name, length);
    data[offset + kHeaderSize + length] = 0;
}

} // namespace

bool pseudovector::Push(const char* name) {
    if (name == nullptr || !Consistent(*this))
        return false;
    size_t length = std::strlen(name);
    // The fit is checked in size_t before the length is narrowed to 32 bits.
    if (length + kRecordOverhead > freeBytes)
        return false;
    uint32_t need = static_cast<uint32_t>(length) + kRecordOverhead;
    int32_t backLink = 0;
    if (count > 0) {
        std::optional<uint32_t> lastSize = RecordSize(data, lastOffset, endOffset);
        if (!lastSize)
            return false;
        // For example, when the last record is "a", of size 8, the new record's back-link is -8.
        backLink = -static_cast<int32_t>(*lastSize);
    }
    WriteRecord(data, endOffset, name, static_cast<uint32_t>(length), backLink);
    freeBytes -= need;
    lastOffset = endOffset;
    endOffset += need;
    count += 1;
    return true;
}

bool pseudovector::Insert(uint32_t offset, const char* name) {
    if (name == nullptr || !Consistent(*this))
        return false;
    // An offset at the end of the used bytes has no record after it, so the insertion is an
    // append.
    if (offset == endOffset)
        return Push(name); // in front of nothing: at the end
    size_t length = std::strlen(name);
    if (length + kRecordOverhead > freeBytes)
        return false;
    uint32_t need = static_cast<uint32_t>(length) + kRecordOverhead;

    // The offset must be the start of a record; find the size of the record before it.
    uint32_t at = 0;
    uint32_t previousSize = 0;
    // The walk stops at the first record boundary at or past the offset. Ending past it means the
    // offset falls inside a record.
    while (at < offset) {
        std::optional<uint32_t> size = RecordSize(data, at, endOffset);
        if (!size)
            return false;
        previousSize = *size;
        at += *size;
    }
    if (at != offset)
        return false;

    // The regions overlap, so memmove is used. The free-space check keeps the shifted tail within
    // the area.
    std::memmove(data + offset + need, data + offset, endOffset - offset);
    WriteRecord(data, offset, name, static_cast<uint32_t>(length), -static_cast<int32_t>(previousSize));
    // The record that was at the offset now follows the new one, so its back-link becomes minus
    // the new record's size.
    WriteBackLink(data, offset + need, -static_cast<int32_t>(need));
    freeBytes -= need;
    endOffset += need;
    // The insertion lies at or before the last record, so the last record moves by the inserted
    // size.
    lastOffset += need;
    count += 1;
    return true;
}

void pseudovector::Pop() {
    if (count == 0 || !Consistent(*this))
        return;
    std::optional<uint32_t> size = RecordSize(data, lastOffset, endOffset);
    // The last record must end exactly at endOffset before it is removed.
    if (!size || lastOffset + *size != endOffset)
        return;
    if (count == 1) {
        // With one record left, the used bytes are zeroed and all offsets reset.
        std::memset(data, 0, endOffset);
        freeBytes += endOffset;
        endOffset = 0;
        lastOffset = 0;
    } else {
        // The previous record's size comes from the back-link and must be at least 7 and no more
        // than lastOffset.
        uint32_t previousSize = static_cast<uint32_t>(-ReadBackLink(data, lastOffset));
        if (previousSize < kRecordOverhead || previousSize > lastOffset)
            return;
        // The removed bytes are zeroed, keeping the area after endOffset all zero.
        std::memset(data + lastOffset, 0, *size);
        freeBytes += *size;
        endOffset -= *size;
        lastOffset -= previousSize;
    }
    count -= 1;
}

// ---- XFileSpec ----

XFileSpec::XFileSpec() : state(kConstructed) {
    Clear();
}

// The copy takes the other record's contents, but its state is always kConstructed, whatever the
// other's state.
XFileSpec::XFileSpec(const XFileSpec& other) : state(kConstructed) {
    flags = other.flags;
    volume = other.volume;
    folders = other.folders;
    name = other.name;
}

XFileSpec& XFileSpec::operator=(const XFileSpec& other) {
    flags = other.flags;
    volume = other.volume;
    folders = other.folders;
    name = other.name;
    return *this;
}

XFileSpec::~XFileSpec() {
    Clear();
    // The state is set after the contents are cleared, so the record ends marked destroyed.
    state = kDestroyed;
}

void XFileSpec::Clear() {
    flags = 0;
    volume.Clear();
    folders.Clear();
    name.Clear();
}

namespace {

// The last folder becomes the record's name. A folder name longer than a name can hold stays in the
// folders instead, with the name empty: the record then designates that folder itself, which is the same
// place, and nothing is cut.
void MoveLastFolderToName(XFileSpec& location) {
    // Last answers a copy, so popping after the name is assigned is fine. Assign answers false
    // when the folder name is over 127 bytes.
    if (location.name.Assign(location.folders.Last()))
        location.folders.Pop();
    else
        location.name.Clear();
}

} // namespace

void FileSpecToParent(XFileSpec& location) {
    uint32_t folderCount = location.folders.Count();
    // An item directly on the volume loses its name, and the record then designates the volume.
    if (!location.name.empty()) {
        if (folderCount == 0)
            location.name.Clear();
        else
            MoveLastFolderToName(location);
        return;
    }
    // With no name, the record designates its last folder. Folders [A, B, C] become [A] with name
    // "B". A single folder is popped, leaving the volume's root.
    if (folderCount >= 2) {
        location.folders.Pop();
        MoveLastFolderToName(location);
    } else if (folderCount == 1) {
        location.folders.Pop();
    }
}

std::string FileSpecItemName(const XFileSpec& location) {
    // An empty name means the record designates a folder, or the volume itself when there are no
    // folders.
    if (!location.name.empty())
        return location.name.str();
    if (location.folders.Count() > 0)
        return location.folders.Last();
    return location.volume.str();
}

} // namespace vell
