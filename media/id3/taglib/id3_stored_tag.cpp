#include "media/id3/taglib/id3_stored_tag.h"

#include "base/byte_order.h"

#include <taglib/id3v2synchdata.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace vell::id3 {
namespace {

using TagLib::ByteVector;
namespace SynchData = TagLib::ID3v2::SynchData;

// TagLib reads a frame only when it starts more than a tag header's size before the end of the body.
constexpr size_t kPlainPadding = kID3TagHeaderSize;

constexpr uint8_t kUnsynchronisation = 0x80;
constexpr uint8_t kExtendedHeader = 0x40; // ID3v2.2: the whole tag is compressed
constexpr uint8_t kDataLengthIndicator = 0x01;
constexpr uint8_t kCompressedV23 = 0x80; // the second flags byte of an ID3v2.3 frame
constexpr uint8_t kCompressedV24 = 0x08; // of an ID3v2.4 frame
constexpr uint8_t kEncryptedV23 = 0x40;
constexpr uint8_t kEncryptedV24 = 0x04;
constexpr uint8_t kFrameUnsynchronised = 0x02; // ID3v2.4

// The most bytes a compressed frame may inflate to. TagLib inflates a frame whole, whatever size it
// declares: a few hundred kilobytes of deflated zeros would take it hundreds of megabytes and many
// seconds.
constexpr uint64_t kMaxInflatedFrameBytes = uint64_t{16} << 20;

// Whether deflated data inflates to more than `limit` bytes (inflated into a scratch block and counted,
// never held); data that is not deflated inflates to nothing.
bool InflatesBeyond(const uint8_t* data, size_t size, uint64_t limit) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    std::array<Bytef, 16384> scratch{};
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(std::min<size_t>(size, UINT32_MAX));
    uint64_t inflated = 0;
    int result = Z_OK;
    while (result == Z_OK && inflated <= limit) {
        stream.next_out = scratch.data();
        stream.avail_out = static_cast<uInt>(scratch.size());
        result = inflate(&stream, Z_NO_FLUSH);
        inflated += scratch.size() - stream.avail_out;
    }
    inflateEnd(&stream);
    return inflated > limit;
}

const uint8_t* Bytes(const ByteVector& bytes) {
    return reinterpret_cast<const uint8_t*>(bytes.data());
}

// A size as TagLib reads a sync-safe one: four bytes of seven bits each, or a plain 32-bit number when
// a byte has its high bit set (as some writers store them).
uint32_t SyncSafeSize(const uint8_t* bytes) {
    return SynchData::toUInt(ByteVector(reinterpret_cast<const char*>(bytes), 4));
}

bool IsIDChar(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A frame id as TagLib takes it: 3 characters in ID3v2.2, else 4; ID3v2.3 tags may hold an ID3v2.2 id
// ended by a zero byte.
bool IsValidFrameID(const uint8_t* id, int version) {
    size_t length = version == 2 ? 3 : 4;
    if (version == 3 && id[3] == 0)
        length = 3;
    return std::all_of(id, id + length, IsIDChar);
}

bool IsValidFrameIDAt(const uint8_t* frame, size_t available, size_t offset) {
    return offset + 4 <= available && IsValidFrameID(frame + offset, 4);
}

class FrameArea {
public:
    // `unsynchronised`: an ID3v2.4 tag whose header says that all of its frames are.
    FrameArea(const ByteVector& area, size_t start, int version, bool unsynchronised = false)
        : data_(Bytes(area)), size_(area.size()), position_(start), version_(version),
          unsynchronised_(unsynchronised) {}

    size_t HeaderSize() const { return version_ == 2 ? 6 : 10; }
    size_t Position() const { return position_; }
    const uint8_t* Frame() const { return data_ + position_; }
    size_t Available() const { return size_ - position_; }
    bool AtPadding() const { return position_ >= size_ || data_[position_] == 0; }
    bool HeaderCut() const { return Available() < HeaderSize(); }

    // The size of the frame's data as TagLib reads it: an ID3v2.4 size that leads to no frame id where
    // a plain size does is taken as a plain size (as some writers store them).
    uint32_t DataSize() const {
        const uint8_t* frame = Frame();
        if (version_ == 2)
            return uint32_t{frame[3]} << 16 | uint32_t{frame[4]} << 8 | frame[5];
        const uint32_t plain = LoadBE32(frame + 4);
        if (version_ == 3)
            return plain;
        const uint32_t size = SyncSafeSize(frame + 4);
        if (size > 127 && !IsValidFrameIDAt(frame, Available(), size_t{size} + 10) &&
            IsValidFrameIDAt(frame, Available(), size_t{plain} + 10))
            return plain;
        return size;
    }

    bool Readable(uint32_t dataSize) const {
        const bool lengthIndicator = version_ == 4 && (Frame()[9] & kDataLengthIndicator) != 0;
        return IsValidFrameID(Frame(), version_) && dataSize > (lengthIndicator ? 4u : 0u) &&
               !InflatesTooFar(dataSize);
    }

    void Skip(uint32_t dataSize) { position_ += HeaderSize() + dataSize; }

private:
    // Whether the frame is compressed (and not encrypted, which TagLib leaves as it is) and inflates to
    // more than kMaxInflatedFrameBytes. The deflated bytes follow the inflated size (ID3v2.3) or the data
    // length indicator (ID3v2.4), unsynchronised in an ID3v2.4 frame that says so.
    bool InflatesTooFar(uint32_t dataSize) const {
        if (version_ < 3)
            return false;
        const uint8_t flags = Frame()[9];
        const bool compressed = (flags & (version_ == 3 ? kCompressedV23 : kCompressedV24)) != 0;
        const bool encrypted = (flags & (version_ == 3 ? kEncryptedV23 : kEncryptedV24)) != 0;
        if (!compressed || encrypted)
            return false;
        const size_t skip = version_ == 3 || (flags & kDataLengthIndicator) != 0 ? 4 : 0;
        if (dataSize <= skip)
            return false;
        const uint8_t* data = Frame() + HeaderSize() + skip;
        const size_t size = dataSize - skip;
        if (version_ == 4 && (unsynchronised_ || (flags & kFrameUnsynchronised) != 0)) {
            const ByteVector decoded = SynchData::decode(
                ByteVector(reinterpret_cast<const char*>(data), static_cast<unsigned>(size)));
            return InflatesBeyond(Bytes(decoded), decoded.size(), kMaxInflatedFrameBytes);
        }
        return InflatesBeyond(data, size, kMaxInflatedFrameBytes);
    }

    const uint8_t* data_;
    size_t size_;
    size_t position_;
    int version_;
    bool unsynchronised_;
};

// Where the frames start: after the extended header, when there is one. Writers that set the flag but
// wrote no extended header are recognised by a frame id in its place (as other readers do).
std::optional<size_t> FramesStart(const ByteVector& body, int version, uint8_t flags) {
    if (version == 2 || (flags & kExtendedHeader) == 0)
        return 0;
    if (body.size() < 4)
        return std::nullopt;
    if (IsValidFrameID(Bytes(body), version))
        return 0;
    // ID3v2.3 counts the header without its size; ID3v2.4 counts it whole.
    const size_t size = version == 3 ? 4 + size_t{LoadBE32(Bytes(body))} : SyncSafeSize(Bytes(body));
    if (size > body.size())
        return std::nullopt;
    return size;
}

// The size of the body of an ID3v2.2 to 2.4 tag from its header; none for another header, or one with a
// size that is not sync-safe (TagLib then reads no frames).
std::optional<uint32_t> TagBodySize(const ByteVector& header) {
    if (header.size() < kID3TagHeaderSize || !header.startsWith("ID3"))
        return std::nullopt;
    const auto version = static_cast<uint8_t>(header[3]);
    const uint8_t* size = Bytes(header) + 6;
    if (version < 2 || version > 4 || std::any_of(size, size + 4, [](uint8_t b) { return (b & 0x80) != 0; }))
        return std::nullopt;
    return SyncSafeSize(size);
}

} // namespace

std::optional<PlainID3Tag> MakePlainID3Tag(const ByteVector& header, const ByteVector& storedBody) {
    if (!TagBodySize(header))
        return std::nullopt;
    const auto version = static_cast<uint8_t>(header[3]);
    const auto flags = static_cast<uint8_t>(header[5]);

    PlainID3Tag plain;
    const bool wholeTagDecoded = version <= 3 && (flags & kUnsynchronisation) != 0;
    const ByteVector body = wholeTagDecoded ? SynchData::decode(storedBody) : storedBody;
    const std::optional<size_t> start = FramesStart(body, version, flags);
    // An ID3v2.2 tag compressed as a whole has no readable frames.
    const bool compressed = version == 2 && (flags & kExtendedHeader) != 0;

    ByteVector frames;
    FrameArea area(body, start.value_or(body.size()), version,
                   version == 4 && (flags & kUnsynchronisation) != 0);
    bool cut = !start || compressed;
    while (!cut && !area.AtPadding()) {
        if (area.HeaderCut()) {
            cut = true;
            break;
        }
        const uint32_t dataSize = area.DataSize();
        if (dataSize > area.Available() - area.HeaderSize()) {
            // The frame runs past the tag: left as it is, for TagLib to read what it can of it.
            cut = true;
            frames.append(body.mid(static_cast<unsigned int>(area.Position())));
            break;
        }
        if (area.Readable(dataSize)) {
            const auto at = static_cast<unsigned int>(area.Position());
            if (version == 4) // the size as TagLib will read it back, whatever form it had
                frames.append(body.mid(at, 4) + SynchData::fromUInt(dataSize) +
                              body.mid(at + 8, 2 + dataSize));
            else
                frames.append(body.mid(at, static_cast<unsigned int>(area.HeaderSize() + dataSize)));
            ++plain.frameCount;
        } else if (dataSize != 0) {
            plain.complete = false; // an empty frame holds nothing to lose
        }
        area.Skip(dataSize);
    }
    if (cut)
        plain.complete = false;
    else
        frames.resize(frames.size() + kPlainPadding, '\0');

    const char plainFlags = static_cast<char>(version == 4 ? flags & kUnsynchronisation : 0);
    plain.bytes =
        ByteVector("ID3") + header.mid(3, 2) + ByteVector(1, plainFlags) + SynchData::fromUInt(frames.size());
    plain.bytes.append(frames);
    return plain;
}

std::optional<PlainID3Tag> ReadPlainID3Tag(TagLib::IOStream& stream) {
    stream.seek(0);
    const ByteVector header = stream.readBlock(kID3TagHeaderSize);
    const std::optional<uint32_t> bodySize = TagBodySize(header);
    if (!bodySize)
        return std::nullopt;
    const long available = std::max(0L, stream.length() - static_cast<long>(kID3TagHeaderSize));
    const ByteVector body =
        stream.readBlock(std::min<unsigned long>(*bodySize, static_cast<unsigned long>(available)));
    return MakePlainID3Tag(header, body);
}

ID3FrameLayout ID3FramesOf(const ByteVector& body, int majorVersion) {
    ID3FrameLayout layout;
    FrameArea area(body, 0, majorVersion);
    while (!area.AtPadding() && !area.HeaderCut() &&
           area.DataSize() <= area.Available() - area.HeaderSize()) {
        layout.offsets.push_back(area.Position());
        area.Skip(area.DataSize());
    }
    layout.end = std::min<size_t>(area.Position(), body.size());
    return layout;
}

} // namespace vell::id3
