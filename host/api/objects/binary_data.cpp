// The FM_ operations of BinaryData.
#include "objects/binary_data.h"

#include "base/io.h"
#include "hostapi/fm_api.h"
#include "hostapi/host_extensions.h"
#include "hostapi/status.h"
#include "objects/boundary.h"
#include "objects/small_objects.h"
#include "objects/text.h"
#include "objects/unicode.h"

#include <cstring>
#include <string>

using namespace hostapi::objects;

// Scans in order and answers the first match; since CheckNewStream refuses a second stream of a
// type, the first match is the only one.
int32_t HostBinaryData::IndexOf(uint32_t type) const {
    for (size_t i = 0; i < streams.size(); ++i) {
        if (streams[i].type == type) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// Sums in 64 bits, so the total cannot wrap while it is compared against kMaxTotalSize or narrowed
// for FM_BinaryData_GetTotalSize.
uint64_t HostBinaryData::TotalSize() const {
    uint64_t total = 0;
    for (const auto& stream : streams) {
        total += stream.bytes.size();
    }
    return total;
}

const HostBinaryDataStream& HostBinaryData::At(int32_t index) const {
    // The signed index is checked against both ends before the unsigned cast, so -1 is refused
    // rather than becoming a huge size_t; this throw is how FM_BinaryData_GetType and
    // FM_BinaryData_GetSize report a bad index, which the tests see as host::HostError.
    if (index < 0 || static_cast<size_t>(index) >= streams.size()) {
        throw InvalidArgument("stream index out of range");
    }
    return streams[static_cast<size_t>(index)];
}

namespace {

// Whether a stream of that type and size can be added: kHostStatusNotUnique when the type is present,
// kHostStatusOutOfRange when the bytes exceed the size limits.
int16_t CheckNewStream(const HostBinaryData& data, uint32_t type, uint64_t amount) {
    // The duplicate check comes first, so a type already present answers kHostStatusNotUnique even
    // when its size is also too large.
    if (data.IndexOf(type) >= 0) {
        return kHostStatusNotUnique;
    }
    // Both comparisons are done in uint64_t. Example: 0x80000001 bytes exceed kMaxStreamSize
    // (0x80000000) and answer kHostStatusOutOfRange; 3 more bytes on a container already holding
    // 0xFFFFFFFE give 0x100000001, which exceeds kMaxTotalSize.
    if (amount > HostBinaryData::kMaxStreamSize ||
        data.TotalSize() + amount > HostBinaryData::kMaxTotalSize) {
        return kHostStatusOutOfRange;
    }
    return kHostStatusNoError;
}

// Adds a stream of a copy of the caller's bytes; nothing changes on failure.
int16_t AddStream(HostBinaryData& data, uint32_t type, const void* bytes, uint64_t amount) {
    // The limits are checked before the buffer is looked at, so an oversized amount is refused
    // without reading a byte, even from a buffer shorter than the amount.
    if (const int16_t status = CheckNewStream(data, type, amount); status != kHostStatusNoError) {
        return status;
    }
    // A null buffer is accepted only with zero bytes, which adds an empty stream.
    if (amount > 0 && bytes == nullptr) {
        return kHostStatusInvalid;
    }
    // The cast to size_t loses nothing, since CheckNewStream has already held amount to at most
    // 2^31; StreamBytes copies the caller's bytes, so the caller's buffer stays its own.
    data.streams.push_back(HostBinaryDataStream{type, StreamBytes(bytes, static_cast<size_t>(amount))});
    return kHostStatusNoError;
}

} // namespace

namespace hostapi::objects {

// Unlike the copying overload, this takes bytes that already live in a shared buffer, so there is
// no null check and no copy; the same uniqueness rule and size limits apply.
int16_t AddStream(HostBinaryData& data, uint32_t type, StreamBytes bytes) {
    if (const int16_t status = CheckNewStream(data, type, bytes.size()); status != kHostStatusNoError) {
        return status;
    }
    data.streams.push_back(HostBinaryDataStream{type, StreamBytes(std::move(bytes))});
    return kHostStatusNoError;
}

} // namespace hostapi::objects

HostBinaryData* FM_BinaryData_Constructor1(HostExceptionRecord* err) {
    return Guarded<HostBinaryData*>(err, nullptr, [] { return NewObject<HostBinaryData>(); });
}

HostBinaryData* FM_BinaryData_Constructor2(const HostBinaryData* source, HostExceptionRecord* err) {
    // The new object's StreamBytes share the source's buffers, so copying a container does not
    // duplicate a large stream.
    return Guarded<HostBinaryData*>(err, nullptr, [&] { return NewObject<HostBinaryData>(Need(source)); });
}

HostBinaryData* FM_BinaryData_operatorAS(HostBinaryData* self, const HostBinaryData* source,
                                         HostExceptionRecord* err) {
    // Assignment replaces the whole stream list with the source's, sharing their bytes; self is
    // given both as the fallback and as the lambda's answer.
    return Guarded<HostBinaryData*>(err, self, [&] {
        Need(self) = Need(source);
        return self;
    });
}

// Equal when both hold the same streams in the same order.
bool FM_BinaryData_operatorEQ(const HostBinaryData* self, const HostBinaryData* compareData,
                              HostExceptionRecord* err) {
    // The defaulted comparison walks the streams in order and compares each type and the byte
    // contents, not buffer addresses: equal bytes in separate buffers are equal, while the same
    // streams in another order are not.
    return Guarded(err, false, [&] { return Need(self) == Need(compareData); });
}

bool FM_BinaryData_operatorNE(const HostBinaryData* self, const HostBinaryData* compareData,
                              HostExceptionRecord* err) {
    return Guarded(err, false, [&] { return !(Need(self) == Need(compareData)); });
}

int32_t FM_BinaryData_GetCount(const HostBinaryData* self, HostExceptionRecord* err) {
    return Query(self, err, int32_t{0}, [](const HostBinaryData& d) { return d.streams.size(); });
}

int32_t FM_BinaryData_GetIndex(const HostBinaryData* self, const HostQuadChar* dataType,
                               HostExceptionRecord* err) {
    // The fallback of -1 is the same value IndexOf answers for an absent type.
    return Guarded(err, int32_t{-1}, [&] { return Need(self).IndexOf(Need(dataType).Code()); });
}

uint32_t FM_BinaryData_GetTotalSize(const HostBinaryData* self, HostExceptionRecord* err) {
    // TotalSize is uint64_t; narrowing it to uint32_t loses nothing while the container stays
    // within kMaxTotalSize (0xFFFFFFFF).
    return Query(self, err, uint32_t{0}, [](const HostBinaryData& d) { return d.TotalSize(); });
}

void FM_BinaryData_GetType(const HostBinaryData* self, int32_t index, HostQuadChar* dataType,
                           HostExceptionRecord* err) {
    // At throws for a bad index before SetCode runs, so dataType is left unchanged.
    GuardedVoid(err, [&] { Need(dataType).SetCode(Need(self).At(index).type); });
}

uint32_t FM_BinaryData_GetSize(const HostBinaryData* self, int32_t index, HostExceptionRecord* err) {
    // A stream holds at most kMaxStreamSize (2^31) bytes, which fits the uint32_t answer.
    return Query(self, err, uint32_t{0}, [&](const HostBinaryData& d) { return d.At(index).bytes.size(); });
}

// Copies amount bytes from offset of the stream at index into buffer; answers kHostStatusOutOfRange
// (and copies nothing) when the index or the range lies outside the stream.
int16_t FM_BinaryData_GetData(const HostBinaryData* self, int32_t index, uint32_t offset, uint32_t amount,
                              void* buffer, HostExceptionRecord* err) {
    return Guarded(err, int16_t{kHostStatusInvalid}, [&]() -> int16_t {
        const HostBinaryData& d = Need(self);
        // Unlike At, a bad index is answered here as a status code rather than thrown.
        if (index < 0 || static_cast<size_t>(index) >= d.streams.size()) {
            return kHostStatusOutOfRange;
        }
        const auto& bytes = d.streams[static_cast<size_t>(index)].bytes;
        // Widening offset to 64 bits keeps the sum from wrapping: offset 0xFFFFFFFF with amount 2
        // gives 0x100000001 and is refused, where 32-bit arithmetic would give 1 and pass. A range
        // ending exactly at the end, such as offset 4 with amount 0 on 4 bytes, is allowed.
        if (uint64_t{offset} + amount > bytes.size()) {
            return kHostStatusOutOfRange;
        }
        // A zero-length read touches no buffer, so a null buffer is refused only when bytes would
        // be copied.
        if (amount > 0) {
            if (buffer == nullptr) {
                return kHostStatusInvalid;
            }
            std::memcpy(buffer, bytes.data() + offset, amount);
        }
        return kHostStatusNoError;
    });
}

int16_t FM_BinaryData_Add(HostBinaryData* self, const HostQuadChar* dataType, uint32_t amount,
                          const void* buffer, HostExceptionRecord* err) {
    // Uses the copying AddStream, so the caller's buffer stays the caller's.
    return Guarded(err, int16_t{kHostStatusInvalid},
                   [&] { return AddStream(Need(self), Need(dataType).Code(), buffer, amount); });
}

namespace {

// Takes over a mapped block (and the sealed file it maps, when there is one: file >= 0) as a new stream
// of its first `amount` bytes; on failure both stay the caller's.
int16_t AddBlockStream(HostBinaryData* self, const HostQuadChar* dataType, uint32_t amount, void* block,
                       uint64_t blockSize, int32_t file, HostExceptionRecord* err) {
    return Guarded(err, int16_t{kHostStatusInvalid}, [&]() -> int16_t {
        HostBinaryData& data = Need(self);
        const uint32_t type = Need(dataType).Code();
        // blockSize > SIZE_MAX can only hold where size_t is narrower than 64 bits; an amount
        // beyond the block answers kHostStatusInvalid, ahead of the duplicate and size checks.
        if (block == nullptr || amount > blockSize || blockSize > SIZE_MAX) {
            return kHostStatusInvalid;
        }
        // The limits apply to the stream's amount, not to the whole block.
        if (const int16_t status = CheckNewStream(data, type, amount); status != kHostStatusNoError) {
            return status;
        }
        // Everything that may fail comes before the block is taken over.
        data.streams.reserve(data.streams.size() + 1);
        // A negative file means the block is adopted as plain mapped pages; otherwise block and
        // descriptor are owned together, so the descriptor lives as long as the last stream
        // sharing the block.
        if (file < 0) {
            auto owner = std::make_shared<vell::LargeBuffer>();
            *owner = vell::LargeBuffer::AdoptMapped(block, static_cast<size_t>(blockSize));
            // StreamBytes clamps amount to the block's size; the mapped bytes past amount stay
            // mapped but are never read.
            data.streams.push_back(HostBinaryDataStream{type, StreamBytes(std::move(owner), amount)});
        } else {
            auto owner = std::make_shared<StreamBytes::SealedBlock>();
            owner->pages = vell::LargeBuffer::AdoptMapped(block, static_cast<size_t>(blockSize));
            owner->file.Reset(file);
            // The stream records the descriptor only when amount equals the block's size, so a
            // shorter stream answers kHostStatusMissing from GetSealedFile.
            data.streams.push_back(HostBinaryDataStream{type, StreamBytes(std::move(owner), amount)});
        }
        return kHostStatusNoError;
    });
}

} // namespace

int16_t VellHost_BinaryData_AddMappedBlock(HostBinaryData* self, const HostQuadChar* dataType,
                                           uint32_t amount, void* block, uint64_t blockSize,
                                           HostExceptionRecord* err) {
    // -1 selects the plain mapped path in AddBlockStream.
    return AddBlockStream(self, dataType, amount, block, blockSize, -1, err);
}

int16_t VellHost_BinaryData_AddSealedBlock(HostBinaryData* self, const HostQuadChar* dataType,
                                           uint32_t amount, void* block, uint64_t blockSize, int32_t file,
                                           HostExceptionRecord* err) {
    // Refused here because AddBlockStream would read a negative file as no file and take the block
    // over as plain pages; this way the block stays the caller's.
    if (file < 0) {
        return Guarded(err, int16_t{kHostStatusInvalid}, [] { return kHostStatusInvalid; });
    }
    return AddBlockStream(self, dataType, amount, block, blockSize, file, err);
}

int16_t VellHost_BinaryData_GetSealedFile(const HostBinaryData* self, int32_t index, int32_t* file,
                                          HostExceptionRecord* err) {
    return Guarded(err, int16_t{kHostStatusInvalid}, [&]() -> int16_t {
        const HostBinaryData& d = Need(self);
        int32_t& answer = Need(file);
        // Set first, so that every refusal below leaves -1 in the caller's variable.
        answer = -1;
        if (index < 0 || static_cast<size_t>(index) >= d.streams.size()) {
            return kHostStatusOutOfRange;
        }
        // SealedFile is -1 for bytes added by copying and for a stream shorter than its sealed
        // file.
        const int sealed = d.streams[static_cast<size_t>(index)].bytes.SealedFile();
        if (sealed < 0) {
            return kHostStatusMissing;
        }
        // The stream keeps its own descriptor; the caller receives a duplicate that it owns, and a
        // failed duplication answers kHostStatusInvalid with -1.
        answer = vell::DuplicateDescriptor(sealed);
        return answer >= 0 ? kHostStatusNoError : kHostStatusInvalid;
    });
}

bool FM_BinaryData_Remove(HostBinaryData* self, const HostQuadChar* dataType, HostExceptionRecord* err) {
    return Guarded(err, false, [&] {
        HostBinaryData& d = Need(self);
        const int32_t index = d.IndexOf(Need(dataType).Code());
        if (index < 0) {
            return false;
        }
        // Erasing shifts the later streams down, so their indexes change: removing index 1 of
        // three moves the stream at 2 to 1. Only this container's share of the bytes is dropped.
        d.streams.erase(d.streams.begin() + index);
        return true;
    });
}

void FM_BinaryData_RemoveAll(HostBinaryData* self, HostExceptionRecord* err) {
    // Clearing drops this container's share of each stream's bytes; copies that share them keep
    // them.
    Update(self, err, [](HostBinaryData& d) { d.streams.clear(); });
}

void FM_BinaryData_Delete(HostBinaryData* self, HostExceptionRecord*) {
    DeleteObject(self);
}

// The "FNAM" stream (a file name or reference text, UTF-8) as a text; kHostStatusMissing without one.
int16_t FM_BinaryData_GetFNAMData(const HostBinaryData* self, HostText* filepathlist,
                                  HostExceptionRecord* err) {
    return Guarded(err, int16_t{kHostStatusInvalid}, [&]() -> int16_t {
        const HostBinaryData& d = Need(self);
        HostText& text = Need(filepathlist);
        // The stream's bytes are read as UTF-8 and converted to UTF-16 for the text, so C3 A9
        // becomes U+00E9.
        const int32_t index = d.IndexOf(kStreamFileName);
        if (index < 0) {
            return kHostStatusMissing;
        }
        const auto& bytes = d.streams[static_cast<size_t>(index)].bytes;
        text.Assign(Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
        return kHostStatusNoError;
    });
}

int16_t FM_BinaryData_AddFNAMData(HostBinaryData* self, const HostText* filepathlist,
                                  HostExceptionRecord* err) {
    return Guarded(err, int16_t{kHostStatusInvalid}, [&] {
        // The text is encoded to UTF-8 and then copied into a new stream; a second FNAM stream is
        // refused as kHostStatusNotUnique.
        const std::string utf8 = TextToUtf8(Need(filepathlist));
        return AddStream(Need(self), kStreamFileName, utf8.data(), utf8.size());
    });
}

// The "SIZE" stream: 4 bytes, big-endian, width << 16 | height. kHostStatusMissing without one,
// kHostStatusInvalid when it is not 4 bytes long.
int16_t FM_BinaryData_GetSIZEData(const HostBinaryData* self, int16_t* width, int16_t* height,
                                  HostExceptionRecord* err) {
    return Guarded(err, int16_t{kHostStatusInvalid}, [&]() -> int16_t {
        const HostBinaryData& d = Need(self);
        const int32_t index = d.IndexOf(kStreamSize);
        if (index < 0) {
            return kHostStatusMissing;
        }
        const auto& bytes = d.streams[static_cast<size_t>(index)].bytes;
        // Add accepts a SIZE stream of any length, so a 3-byte stream reaches this check and is
        // refused.
        if (bytes.size() != 4) {
            return kHostStatusInvalid;
        }
        // Big-endian: 02 80 gives 0x0280 = 640, and the int16_t cast turns FF FF into -1,
        // mirroring AddSIZEData.
        Need(width) = static_cast<int16_t>(bytes[0] << 8 | bytes[1]);
        Need(height) = static_cast<int16_t>(bytes[2] << 8 | bytes[3]);
        return kHostStatusNoError;
    });
}

int16_t FM_BinaryData_AddSIZEData(HostBinaryData* self, int16_t width, int16_t height,
                                  HostExceptionRecord* err) {
    return Guarded(err, int16_t{kHostStatusInvalid}, [&] {
        // The unsigned casts keep negative values as their two's-complement bits, so -1 is written
        // FF FF and read back as -1; 640 by 480 is written 02 80 01 E0.
        const auto w = static_cast<uint16_t>(width);
        const auto h = static_cast<uint16_t>(height);
        const uint8_t bytes[4] = {uint8_t(w >> 8), uint8_t(w), uint8_t(h >> 8), uint8_t(h)};
        return AddStream(Need(self), kStreamSize, bytes, sizeof bytes);
    });
}
