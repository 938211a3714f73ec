// The file-location record: an item named by its volume, the chain of folder names from the volume's
// root to the item's folder, and its own name. The record is a shared-memory format (the default folder
// lives in the globals record that the plug-in and the agent share): 1308 bytes, little-endian, the same
// in 32-bit and 64-bit builds, without pointers, copyable as a block of bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace vell {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the shared records are little-endian");

// A NUL-terminated UTF-8 text of at most 127 bytes in 128 bytes; the bytes after the terminator are zero.
// A longer text is cut at 127 bytes, before any UTF-8 character that would be split; the assignments
// answer whether the whole text was stored, so callers can refuse a name that does not fit.
struct pseudostring {
    static constexpr size_t kCapacity = 127;

    bool Assign(const char* source);
    bool Assign(const char* start, size_t length);
    bool Assign(const std::string& source) { return Assign(source.data(), source.size()); }
    bool Append(const char* source);

    void Clear();
    const char* c_str() const { return text; }
    bool empty() const { return text[0] == '\0'; }
    size_t length() const;
    std::string str() const { return std::string(text, length()); }

    bool operator==(const pseudostring& other) const;
    bool operator==(const char* other) const;

    char text[128];
};

// The folder names of a record, packed one behind the other in a 1024-byte data area. Each folder record
// is: uint16 name length + 1, uint16 record size (name length + 7), int16 back-link (minus the size of
// the previous record, 0 for the first), the name and a NUL.
struct pseudovector {
    static constexpr uint32_t kDataSize = 1024;
    static constexpr uint32_t kRecordOverhead = 7;

    void Clear();
    uint32_t Count() const { return count; }
    // A copy of the i-th name (0 = outermost); "" when there is none.
    std::string At(uint32_t index) const;
    // A copy of the last name; "" when empty.
    std::string Last() const;
    // Appends a folder; false (and nothing changed) when it does not fit.
    [[nodiscard]] bool Push(const char* name);
    // Inserts a folder in front of the record at a data offset (firstOffset to insert in front of all);
    // false (and nothing changed) when it does not fit or the offset is not the start of a record.
    [[nodiscard]] bool Insert(uint32_t offset, const char* name);
    // Removes the last folder; nothing when empty.
    void Pop();

    uint32_t count;
    uint32_t freeBytes;
    uint32_t firstOffset;
    uint32_t endOffset;
    uint32_t lastOffset;
    uint8_t data[kDataSize];
};

struct XFileSpec {
    // Values of `state`.
    static constexpr int32_t kConstructed = 1;
    static constexpr int32_t kDestroyed = -1;
    // Bits of `flags`.
    static constexpr uint32_t kOnBootVolume = 1;
    static constexpr uint32_t kUncLocation = 2;

    XFileSpec();
    XFileSpec(const XFileSpec& other);
    XFileSpec& operator=(const XFileSpec& other);
    ~XFileSpec();

    void Clear();

    int32_t state;
    uint32_t flags;
    pseudostring volume;
    pseudovector folders;
    pseudostring name;
};

static_assert(std::is_standard_layout_v<pseudostring>);
static_assert(sizeof(pseudostring) == 128);

static_assert(std::is_standard_layout_v<pseudovector>);
static_assert(sizeof(pseudovector) == 1044);
static_assert(offsetof(pseudovector, count) == 0);
static_assert(offsetof(pseudovector, freeBytes) == 4);
static_assert(offsetof(pseudovector, firstOffset) == 8);
static_assert(offsetof(pseudovector, endOffset) == 12);
static_assert(offsetof(pseudovector, lastOffset) == 16);
static_assert(offsetof(pseudovector, data) == 20);

static_assert(std::is_standard_layout_v<XFileSpec>);
static_assert(sizeof(XFileSpec) == 1308);
static_assert(offsetof(XFileSpec, state) == 0);
static_assert(offsetof(XFileSpec, flags) == 4);
static_assert(offsetof(XFileSpec, volume) == 8);
static_assert(offsetof(XFileSpec, folders) == 136);
static_assert(offsetof(XFileSpec, name) == 1180);

// Makes the record designate the folder that holds its item.
void FileSpecToParent(XFileSpec& location);
// The item's display name: its name, else its last folder's name, else its volume's name.
std::string FileSpecItemName(const XFileSpec& location);

} // namespace vell
