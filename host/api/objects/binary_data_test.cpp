/*
 * Exercises the BinaryData operations through the host:: wrapper classes and the VellHost_ block
 * calls, checking status codes, stream bytes and who owns each buffer. The first tests cover
 * stream order, indexes, duplicate and size refusals, the range checks of GetData and the byte
 * layouts of the FNAM and SIZE streams. Later tests compare data pointers to show that copies of a
 * container share stream bytes, and check that a handed-over mapped buffer stays mapped until its
 * last stream goes. On POSIX only, a sealed memory file added as a block is answered back as a
 * fresh descriptor on the same inode.
 */
#include "hostapi/host.h"
#include "objects/binary_data.h"

#include <gtest/gtest.h>

#include <vector>

#ifndef _WIN32
#include "hostapi/host_extensions.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

TEST(BinaryData, StreamsKeepTheirOrderTypesAndBytes) {
    host::BinaryData data;
    EXPECT_EQ(data.Add(host::QuadChar("JPEG"), std::vector<uint8_t>{0xFF, 0xD8, 0xFF}), kHostStatusNoError);
    // An empty stream is a valid stream; it counts toward GetCount but adds nothing to the total.
    EXPECT_EQ(data.Add(host::QuadChar("DPI_"), std::vector<uint8_t>{}), kHostStatusNoError);
    EXPECT_EQ(data.Add(host::QuadChar("TEXT"), std::vector<uint8_t>{'h', 'i'}), kHostStatusNoError);

    EXPECT_EQ(data.GetCount(), 3);
    // 3 + 0 + 2 bytes.
    EXPECT_EQ(data.GetTotalSize(), 5u);
    EXPECT_EQ(data.GetIndex(host::QuadChar("TEXT")), 2);
    EXPECT_EQ(data.GetIndex(host::QuadChar("PNGf")), -1);
    // The first character sits in the high byte: 'J' 0x4A, 'P' 0x50, 'E' 0x45, 'G' 0x47.
    EXPECT_EQ(data.GetTypeCode(0), 0x4A504547u);
    EXPECT_EQ(data.GetSize(1), 0u);
    EXPECT_EQ(data.GetBytes(2), (std::vector<uint8_t>{'h', 'i'}));

    uint8_t two[2] = {};
    // Offset 1, amount 2 of FF D8 FF reads D8 FF.
    EXPECT_EQ(data.GetData(0, 1, 2, two), kHostStatusNoError);
    EXPECT_EQ(two[0], 0xD8);
    EXPECT_EQ(two[1], 0xFF);

    EXPECT_TRUE(data.Remove(host::QuadChar("DPI_")));
    EXPECT_FALSE(data.Remove(host::QuadChar("DPI_")));
    // Removing DPI_ at index 1 moves TEXT from 2 down to 1.
    EXPECT_EQ(data.GetIndex(host::QuadChar("TEXT")), 1);
    data.RemoveAll();
    EXPECT_EQ(data.GetCount(), 0);
}

TEST(BinaryData, AddRefusesADuplicateTypeAndOversizedStreams) {
    host::BinaryData data;
    data.Add(host::QuadChar("FILE"), std::vector<uint8_t>{1});
    // The refused duplicate leaves the first stream and its single byte as they were.
    EXPECT_NE(data.Add(host::QuadChar("FILE"), std::vector<uint8_t>{2, 3}), kHostStatusNoError);
    EXPECT_EQ(data.GetCount(), 1);
    EXPECT_EQ(data.GetBytes(0), std::vector<uint8_t>{1});

    // The size is checked before a single byte is read.
    const uint8_t byte = 0;
    // 0x80000001 exceeds kMaxStreamSize (0x80000000); only one byte lies behind the pointer, so
    // reading first would overrun it.
    EXPECT_EQ(data.Add(host::QuadChar("MOV "), 0x80000001u, &byte), kHostStatusOutOfRange);
    // A null buffer with a nonzero amount is refused, and neither refusal adds a stream.
    EXPECT_EQ(data.Add(host::QuadChar("MOV "), 1, nullptr), kHostStatusInvalid);
    EXPECT_EQ(data.GetCount(), 1);
}

TEST(BinaryData, GetDataRefusesRangesBeyondTheStream) {
    host::BinaryData data;
    data.Add(host::QuadChar("FILE"), std::vector<uint8_t>{1, 2, 3, 4});
    uint8_t buffer[8] = {};
    struct Case {
        int32_t index;
        uint32_t offset, amount;
        int16_t status;
    };
    // 0+4 ends exactly at the end and 4+0 reads nothing at the end, both allowed; 3+2 = 5 passes
    // the end; 0xFFFFFFFF+2 is refused because the sum is computed in 64 bits; indexes 1 and -1
    // lie outside the single stream.
    for (const auto& c : {Case{0, 0, 4, kHostStatusNoError}, Case{0, 4, 0, kHostStatusNoError},
                          Case{0, 3, 2, kHostStatusOutOfRange}, Case{0, 0xFFFFFFFF, 2, kHostStatusOutOfRange},
                          Case{1, 0, 1, kHostStatusOutOfRange}, Case{-1, 0, 1, kHostStatusOutOfRange}}) {
        EXPECT_EQ(data.GetData(c.index, c.offset, c.amount, buffer), c.status)
            << c.index << " " << c.offset << " " << c.amount;
    }
    // GetSize and GetType go through At, which throws for a bad index instead of answering a
    // status.
    EXPECT_THROW(data.GetSize(1), host::HostError);
    host::QuadChar type;
    EXPECT_THROW(data.GetType(-1, type), host::HostError);
}

TEST(BinaryData, FileNameStreamHoldsUtf8) {
    host::BinaryData data;
    host::Text name;
    EXPECT_EQ(data.GetFNAMData(name), kHostStatusMissing);
    EXPECT_EQ(data.AddFNAMData(host::Text(u"r\u00E9sum\u00E9 \u65E5.pdf")), kHostStatusNoError);
    // é is C3 A9 and 日 is E6 97 A5 in UTF-8; the other characters are single bytes.
    EXPECT_EQ(data.GetBytes(0), (std::vector<uint8_t>{'r', 0xC3, 0xA9, 's', 'u', 'm', 0xC3, 0xA9, ' ', 0xE6,
                                                      0x97, 0xA5, '.', 'p', 'd', 'f'}));
    EXPECT_EQ(data.GetTypeCode(0), 0x464E414Du); // "FNAM"
    EXPECT_EQ(data.GetFNAMData(name), kHostStatusNoError);
    EXPECT_EQ(name.ToU16(), u"r\u00E9sum\u00E9 \u65E5.pdf");
    // A second FNAM stream is refused as a duplicate type.
    EXPECT_NE(data.AddFNAMData(host::Text("again")), kHostStatusNoError);
}

TEST(BinaryData, SizeStreamIsBigEndianWidthThenHeight) {
    host::BinaryData data;
    int16_t width = 0;
    int16_t height = 0;
    EXPECT_EQ(data.GetSIZEData(width, height), kHostStatusMissing);
    EXPECT_EQ(data.AddSIZEData(640, 480), kHostStatusNoError);
    // 640 = 0x0280, 480 = 0x01E0, width first, high byte first.
    EXPECT_EQ(data.GetBytes(0), (std::vector<uint8_t>{0x02, 0x80, 0x01, 0xE0}));
    EXPECT_EQ(data.GetSIZEData(width, height), kHostStatusNoError);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);

    host::BinaryData odd;
    // Add does not check the SIZE layout, so a 3-byte stream is stored and only GetSIZEData
    // refuses it.
    odd.Add(host::QuadChar("SIZE"), std::vector<uint8_t>{1, 2, 3});
    EXPECT_EQ(odd.GetSIZEData(width, height), kHostStatusInvalid);
}

TEST(BinaryData, CopiesAndComparisons) {
    host::BinaryData a;
    a.Add(host::QuadChar("PNGf"), std::vector<uint8_t>{9});
    host::BinaryData b = host::BinaryData::CopyOf(a);
    EXPECT_TRUE(b.IsEqual(a));
    b.AddSIZEData(1, 1);
    EXPECT_TRUE(b.IsNotEqual(a));
    a.Assign(b);
    EXPECT_TRUE(a.IsEqual(b));
    // Assign copied the stream list, so removing SIZE from b leaves a with both streams.
    b.Remove(host::QuadChar("SIZE"));
    EXPECT_EQ(a.GetCount(), 2);
}

// A container's copies (a parameter, a result, a variable) share its streams' bytes: they never change
// once added, and copying a large stream for each would double the memory it takes.
TEST(BinaryData, CopiesShareTheBytesOfTheirStreams) {
    host::BinaryData a;
    // 3 MiB of 7s, large enough that a copy per holder would matter.
    a.Add(host::QuadChar("FILE"), std::vector<uint8_t>(3 << 20, 7));
    host::BinaryData b = host::BinaryData::CopyOf(a);
    host::Data data;
    data.SetBinaryData(b);
    const HostBinaryData& copied = *data.GetBinaryData().get();
    // Equal data pointers show the stream inside the data object was never copied.
    EXPECT_EQ(copied.streams[0].bytes.data(), a.get()->streams[0].bytes.data());
    a.Remove(host::QuadChar("FILE"));
    b.Remove(host::QuadChar("FILE"));
    // After a and b drop their streams, the copy inside data still holds the bytes.
    EXPECT_EQ(data.GetBinaryData().GetBytes(0), std::vector<uint8_t>(3 << 20, 7))
        << "the last copy keeps them";
}

// Whether the pages of a block are still mapped (POSIX only: elsewhere answers `expected`).
bool Mapped(const void* block, size_t size, bool expected) {
#ifndef _WIN32
    (void)expected;
    // One mincore entry per 4096-byte page, rounded up; mincore answers 0 only when the whole
    // range is mapped, so the result shows whether the block has been unmapped.
    std::vector<unsigned char> pages((size + 4095) / 4096);
    return mincore(const_cast<void*>(block), size, pages.data()) == 0;
#else
    (void)block, (void)size;
    return expected;
#endif
}

// A mapped buffer handed over becomes the stream without a copy and is unmapped with it; a buffer the
// host refuses, or one on the heap, stays the caller's.
TEST(BinaryData, AMappedBufferIsHandedOverAndUnmappedWithItsStream) {
    // Above kMappedFrom the buffer is mapped pages rather than heap memory, which the refusal loop
    // confirms with IsMapped.
    const size_t size = vell::LargeBuffer::kMappedFrom + 5000;
    auto filled = [](size_t bytes) {
        vell::LargeBuffer buffer(bytes, false);
        for (size_t i = 0; i < bytes; ++i)
            buffer.data()[i] = static_cast<uint8_t>(i % 253);
        return buffer;
    };
    const uint8_t* block = nullptr;
    {
        host::BinaryData data;
        vell::LargeBuffer bytes = filled(size);
        block = bytes.data();
        // The whole buffer is handed over but only its first size - 3 bytes form the stream.
        EXPECT_EQ(data.AddHandingOver(host::QuadChar("FILE"), bytes, uint32_t(size - 3)), kHostStatusNoError);
        // An accepted buffer is emptied, since the stream now owns its pages.
        EXPECT_EQ(bytes.data(), nullptr);
        EXPECT_EQ(data.GetSize(0), size - 3);
        uint8_t tail[2] = {};
        EXPECT_EQ(data.GetData(0, uint32_t(size - 5), 2, tail), kHostStatusNoError);
        // Reading 2 bytes at size - 5, tail[1] is byte size - 4, whose value is (size - 4) % 253.
        EXPECT_EQ(tail[1], (size - 4) % 253);
        // The copies of the data share the block.
        host::BinaryData copy = host::BinaryData::CopyOf(data);
        data.RemoveAll();
        // The copy still shares the block, so clearing data leaves it mapped.
        EXPECT_TRUE(Mapped(block, size, true));
        EXPECT_EQ(copy.GetBytes(0)[4096], 4096 % 253);
    }
    // Leaving the scope drops the last holder, so the pages are unmapped.
    EXPECT_FALSE(Mapped(block, size, false));

    host::BinaryData data;
    data.Add(host::QuadChar("FILE"), std::vector<uint8_t>{1});
    struct Refusal {
        const char* type;
        uint32_t amount;
        int16_t status;
    };
    // A duplicate type answers kHostStatusNotUnique and an amount one past the buffer answers
    // kHostStatusInvalid; either way the buffer comes back mapped and intact.
    for (const Refusal& r : {Refusal{"FILE", 10, kHostStatusNotUnique},
                             Refusal{"DATA", uint32_t(size + 1), kHostStatusInvalid}}) {
        vell::LargeBuffer bytes = filled(size);
        const host::QuadChar type(r.type[0], r.type[1], r.type[2], r.type[3]);
        EXPECT_EQ(data.AddHandingOver(type, bytes, r.amount), r.status) << r.type;
        ASSERT_NE(bytes.data(), nullptr);
        EXPECT_TRUE(bytes.IsMapped());
        EXPECT_EQ(bytes.data()[size - 1], (size - 1) % 253);
    }
    EXPECT_EQ(data.GetCount(), 1);

    vell::LargeBuffer small = filled(100);
    // A 100-byte buffer is still accepted, but it keeps its size, so it stays the caller's.
    EXPECT_EQ(data.AddHandingOver(host::QuadChar("TEXT"), small, 100), kHostStatusNoError);
    EXPECT_EQ(small.size(), 100u);
    EXPECT_EQ(data.GetBytes(1)[99], 99);
    HostExceptionRecord record{};
    // A null block is refused as kHostStatusInvalid.
    EXPECT_EQ(VellHost_BinaryData_AddMappedBlock(data.get(), host::QuadChar("NONE").get(), 1, nullptr, 0, &record),
              kHostStatusInvalid);
}

#ifndef _WIN32
ino_t InodeOf(int fd) {
    struct stat st {};
    // The inode tells whether two descriptors refer to the same file.
    return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
}

// A stream added as a sealed memory file answers that file (a descriptor of its own for the caller)
// while it is the whole file; its copies share it; a refused block and file stay the caller's.
TEST(BinaryData, ASealedBlockIsKeptWithItsFile) {
    // Three pages and 17 bytes, so the block does not end on a page boundary.
    constexpr size_t kSize = 3 * 4096 + 17;
    const int file = static_cast<int>(::syscall(SYS_memfd_create, "t", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    ASSERT_GE(file, 0);
    std::vector<uint8_t> bytes(kSize);
    for (size_t i = 0; i < kSize; ++i)
        bytes[i] = static_cast<uint8_t>(i % 251);
    ASSERT_EQ(::write(file, bytes.data(), kSize), static_cast<ssize_t>(kSize));
    // The seals forbid resizing and writing, which keeps the file's contents fixed while streams
    // hold them.
    ASSERT_EQ(::fcntl(file, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE), 0);
    const ino_t inode = InodeOf(file);
    auto mapBlock = [&] { return ::mmap(nullptr, kSize, PROT_READ, MAP_SHARED, file, 0); };

    host::BinaryData data;
    data.Add(host::QuadChar("SIZE"), std::vector<uint8_t>{0, 1, 0, 1});
    HostExceptionRecord record{};
    void* refused = mapBlock();
    // SIZE is already present, so the block is refused and both it and the file stay open for the
    // caller.
    EXPECT_EQ(VellHost_BinaryData_AddSealedBlock(data.get(), host::QuadChar("SIZE").get(), kSize, refused,
                                                 kSize, file, &record),
              kHostStatusNotUnique);
    EXPECT_GE(::fcntl(file, F_GETFD), 0) << "the file stays the caller's";
    EXPECT_EQ(static_cast<const uint8_t*>(refused)[kSize - 1], bytes[kSize - 1]);
    ::munmap(refused, kSize);
    void* unfiled = mapBlock();
    // A sealed block without a file is refused rather than taken as plain mapped pages.
    EXPECT_EQ(VellHost_BinaryData_AddSealedBlock(data.get(), host::QuadChar("KVIM").get(), kSize, unfiled,
                                                 kSize, -1, &record),
              kHostStatusInvalid);
    ::munmap(unfiled, kSize);

    // A duplicate descriptor is handed over because the stream takes ownership on success; the
    // test then closes its own.
    ASSERT_EQ(VellHost_BinaryData_AddSealedBlock(data.get(), host::QuadChar("KVIM").get(), kSize, mapBlock(),
                                                 kSize, ::fcntl(file, F_DUPFD_CLOEXEC, 0), &record),
              kHostStatusNoError);
    ::close(file);
    EXPECT_EQ(data.GetBytes(1), bytes);

    struct Case {
        const char* name;
        int32_t index;
        int16_t status;
    };
    host::BinaryData copy = host::BinaryData::CopyOf(data);
    // Index 1 is the sealed stream, index 0 was added by copying and has no file, and index 2 does
    // not exist; each case is checked on the original and on its copy, which shares the sealed
    // block.
    for (const Case& c : {Case{"sealed", 1, kHostStatusNoError}, Case{"copied", 0, kHostStatusMissing},
                          Case{"none", 2, kHostStatusOutOfRange}}) {
        for (const host::BinaryData* holder : {&data, &copy}) {
            int32_t answered = -2;
            EXPECT_EQ(VellHost_BinaryData_GetSealedFile(holder->get(), c.index, &answered, &record), c.status)
                << c.name;
            // A descriptor is answered only on success; every refusal leaves -1.
            EXPECT_EQ(answered >= 0, c.status == kHostStatusNoError) << c.name;
            if (answered >= 0) {
                EXPECT_EQ(InodeOf(answered), inode) << c.name;
                // The answered descriptor is expected to carry close-on-exec.
                EXPECT_NE(::fcntl(answered, F_GETFD) & FD_CLOEXEC, 0) << c.name;
                ::close(answered);
            }
        }
    }
    // A stream of fewer bytes than the file is not the file.
    host::BinaryData part;
    int32_t whole = -1;
    ASSERT_EQ(VellHost_BinaryData_GetSealedFile(data.get(), 1, &whole, &record), kHostStatusNoError);
    // kSize - 1 bytes of a kSize-byte file make a stream that is not the whole file, so it keeps
    // no sealed file to answer.
    ASSERT_EQ(VellHost_BinaryData_AddSealedBlock(part.get(), host::QuadChar("KVIM").get(), kSize - 1,
                                                 ::mmap(nullptr, kSize, PROT_READ, MAP_SHARED, whole, 0),
                                                 kSize, whole, &record),
              kHostStatusNoError);
    int32_t answered = -2;
    EXPECT_EQ(VellHost_BinaryData_GetSealedFile(part.get(), 0, &answered, &record), kHostStatusMissing);
    // The refusal still replaced -2 with -1.
    EXPECT_EQ(answered, -1);
}
#endif

} // namespace
