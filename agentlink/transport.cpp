/*
 * Turns a Message into one SOCK_SEQPACKET record and back, checking on both sides that the record
 * stays within the limits in transport.h. SendRecord writes the record as a list of buffers: the
 * header, the block table, the body, then the inline block bytes. It attaches the ports and then
 * the memfd blocks as SCM_RIGHTS descriptors. ReceiveRecord may wait first, then receives into a
 * per-thread buffer and takes ownership of every descriptor. It checks the sender's credentials
 * and then checks the header against the received length and the table. Only then does it rebuild
 * the body, copy the inline blocks and map each memfd block through MapSealedBlock.
 */
#include "agentlink/transport.h"

#include "base/io.h"
#include "base/large_buffer.h"
#include "base/sealed_memory_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace vell::agentlink {
namespace {

// One descriptor per port plus one per block that may travel as a memfd; with both limits at 4
// this is 8.
constexpr size_t kMaxDescriptors = kMaxPorts + kMaxBlocks;
// Without these seals, the sender could resize or rewrite the pages while the receiver reads them
// through its read-only mapping.
constexpr int kRequiredSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

// The errno values taken to mean the other end is gone; callers turn them into kSendInvalidDest or
// kReceivePortDied.
bool IsPeerGone(int error) {
    return error == EPIPE || error == ECONNRESET || error == ENOTCONN || error == EBADF ||
           error == ECONNREFUSED;
}

void UnmapBlockPages(void* address, size_t length) noexcept {
    ::munmap(address, length);
}

} // namespace

bool MapSealedBlock(UniqueFd fd, uint64_t size, Block& block) {
    int seals = ::fcntl(fd.Get(), F_GET_SEALS);
    if (seals < 0 || (seals & kRequiredSeals) != kRequiredSeals)
        return false;
    struct stat st {};
    // Requiring the file size to equal `size` refuses, for example, a table entry of 100 bytes
    // that comes with a 4096-byte file.
    if (size > kMaxBlockSize || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size != static_cast<off_t>(size))
        return false;
    // A zero size gets an empty block without a mapping, because mmap refuses a length of 0.
    if (size == 0) {
        block = Block();
        return true;
    }
    void* pages = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd.Get(), 0);
    if (pages == MAP_FAILED)
        return false;
    // The mapping owns the descriptor, so the file stays open for as long as any block shares
    // these pages.
    block = Block::Mapped(
        std::make_shared<BlockMapping>(pages, size, &UnmapBlockPages, std::move(fd), &DiscardPages), size);
    return true;
}

namespace {

// Waits until the socket is readable, the peer's pidfd reports its end, or the time passes.
int32_t WaitReadable(int fd, int timeoutMs, int peerPidfd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {peerPidfd, POLLIN, 0}};
    // With no pidfd, poll is given only the first entry and the second is ignored.
    nfds_t count = peerPidfd >= 0 ? 2 : 1;
    int n = RetryOnEintr([&] { return ::poll(fds, count, timeoutMs); });
    if (n < 0)
        return err::kReceivePortDied;
    if (n == 0)
        return err::kReceiveTimedOut;
    // Any event on the socket, including a hang-up, is left for recvmsg to report; only when the
    // pidfd alone fired is the peer taken as dead.
    if (fds[0].revents != 0)
        return 0; // data, or a hang-up that the receive reports
    return err::kReceivePortDied;
}

} // namespace

bool RequestCredentials(int fd) {
    int on = 1;
    return ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) == 0;
}

SocketPair MakeSocketPair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0)
        return {};
    // The pair owns both descriptors before the credential requests, so a refusal that returns {}
    // closes them.
    SocketPair pair{UniqueFd(fds[0]), UniqueFd(fds[1])};
    if (!RequestCredentials(fds[0]) || !RequestCredentials(fds[1]))
        return {};
    return pair;
}

Status SendRecord(int fd, const Message& message, uint16_t flags) {
    if (message.body.size() > kMaxBodySize || message.blocks.size() > kMaxBlocks ||
        message.ports.size() > kMaxPorts)
        return err::kSendInvalidData;

    RecordHeader header{kRecordMagic,
                        flags,
                        static_cast<uint8_t>(message.blocks.size()),
                        static_cast<uint8_t>(message.ports.size()),
                        static_cast<uint32_t>(message.body.size()),
                        0};
    // Zeroed so that the table entries sent for blocks carry no stray bytes.
    RecordBlockEntry entries[kMaxBlocks]{};
    // Keeps the newly made memfds open until sendmsg has passed them; they are closed on return,
    // so the receiver holds the only copies.
    std::vector<UniqueFd> staged;
    int descriptors[kMaxDescriptors];
    size_t descriptorCount = 0;
    // Ports come first: the receiver takes the first portCount descriptors as ports and the rest
    // as memfds in block order.
    for (const UniqueFd& port : message.ports) {
        if (!port.Valid())
            return err::kSendInvalidData;
        descriptors[descriptorCount++] = port.Get();
    }
    for (size_t i = 0; i < message.blocks.size(); ++i) {
        const Block& block = message.blocks[i];
        // Checked before the narrowing cast to uint32_t below.
        if (block.size() > kMaxBlockSize)
            return err::kSendInvalidData;
        entries[i].size = static_cast<uint32_t>(block.size());
        // Each block goes inline while the running total still fits, in block order. For blocks of
        // 40, 30 and 10 KiB, the first is inline (40), the second goes to a memfd (70 > 64), and
        // the third is inline (50).
        if (header.inlineSize + block.size() <= kMaxInlineBlockBytes) {
            entries[i].placement = kBlockInline;
            header.inlineSize += static_cast<uint32_t>(block.size());
        } else {
            entries[i].placement = kBlockMemfd;
            // A block that is the whole of a sealed file travels as that file, its bytes not copied.
            if (block.SealedFile() >= 0) {
                descriptors[descriptorCount++] = block.SealedFile();
                continue;
            }
            UniqueFd memfd = MakeSealedMemoryFile({block.data(), block.size()});
            if (!memfd.Valid())
                return err::kSendNoBuffer;
            descriptors[descriptorCount++] = memfd.Get();
            staged.push_back(std::move(memfd));
        }
    }

    // At most the header, the table, the body and kMaxBlocks inline blocks.
    iovec parts[3 + kMaxBlocks];
    size_t partCount = 0;
    parts[partCount++] = {&header, sizeof header};
    if (!message.blocks.empty())
        parts[partCount++] = {entries, message.blocks.size() * sizeof(RecordBlockEntry)};
    if (!message.body.empty())
        parts[partCount++] = {const_cast<uint8_t*>(message.body.data()), message.body.size()};
    // Inline bytes follow the body in block order, as the receiver's cursor walks them; empty
    // blocks add no part.
    for (size_t i = 0; i < message.blocks.size(); ++i)
        if (entries[i].placement == kBlockInline && !message.blocks[i].empty())
            parts[partCount++] = {const_cast<uint8_t*>(message.blocks[i].data()), message.blocks[i].size()};

    msghdr msg{};
    msg.msg_iov = parts;
    msg.msg_iovlen = partCount;
    // Sized for the maximum; msg_controllen below covers only the descriptors actually sent.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptors)];
    if (descriptorCount > 0) {
        size_t bytes = sizeof(int) * descriptorCount;
        msg.msg_control = control;
        msg.msg_controllen = CMSG_SPACE(bytes);
        cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
        cmsg->cmsg_level = SOL_SOCKET;
        cmsg->cmsg_type = SCM_RIGHTS;
        cmsg->cmsg_len = CMSG_LEN(bytes);
        std::memcpy(CMSG_DATA(cmsg), descriptors, bytes);
    }
    // MSG_NOSIGNAL makes a closed peer answer EPIPE instead of raising SIGPIPE.
    if (RetryOnEintr([&] { return ::sendmsg(fd, &msg, MSG_NOSIGNAL); }) >= 0)
        return 0;
    if (IsPeerGone(errno))
        return err::kSendInvalidDest;
    if (errno == ENOMEM || errno == ENOBUFS)
        return err::kSendNoBuffer;
    return err::kSendInvalidData;
}

Status ReceiveRecord(int fd, const PeerIdentity& peer, ReceivedRecord& record, int timeoutMs, int peerPidfd) {
    if (timeoutMs != kAlreadyReadable)
        if (int32_t status = WaitReadable(fd, timeoutMs, peerPidfd); status != 0)
            return status;

    // One receive buffer per thread, reused: a record is copied out of it before the next receive.
    thread_local std::vector<uint8_t> buffer(kMaxRecordSize);
    // Room for the largest descriptor list plus the credentials, with slack, so that an ordinary
    // record does not set MSG_CTRUNC.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptors) + CMSG_SPACE(sizeof(ucred)) + 64];
    iovec part{buffer.data(), buffer.size()};
    msghdr msg{};
    msg.msg_iov = &part;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    // MSG_CMSG_CLOEXEC marks every received descriptor close-on-exec as it arrives.
    ssize_t received = RetryOnEintr([&] { return ::recvmsg(fd, &msg, MSG_CMSG_CLOEXEC); });
    if (received < 0)
        return IsPeerGone(errno) ? err::kReceivePortDied : err::kReceiveInvalidData;

    // Every descriptor received is owned at once, so that it is closed whatever happens next.
    std::vector<UniqueFd> descriptors;
    std::optional<ucred> credentials;
    for (cmsghdr* cmsg = CMSG_FIRSTHDR(&msg); cmsg != nullptr; cmsg = CMSG_NXTHDR(&msg, cmsg)) {
        if (cmsg->cmsg_level != SOL_SOCKET)
            continue;
        if (cmsg->cmsg_type == SCM_RIGHTS) {
            size_t count = (cmsg->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int received_fd;
                std::memcpy(&received_fd, CMSG_DATA(cmsg) + i * sizeof(int), sizeof(int));
                descriptors.emplace_back(received_fd);
            }
        } else if (cmsg->cmsg_type == SCM_CREDENTIALS && cmsg->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
            ucred c;
            std::memcpy(&c, CMSG_DATA(cmsg), sizeof c);
            credentials = c;
        }
    }
    // A zero-length receive with no descriptors is the orderly end of a seqpacket connection.
    if (received == 0 && descriptors.empty())
        return err::kReceivePortDied; // the other end is closed
    // A peer pid of 0 or less never matches, so a default PeerIdentity accepts nothing; the
    // descriptors taken above are dropped on return.
    if (!credentials || credentials->pid != peer.pid || credentials->uid != peer.uid || peer.pid <= 0)
        return err::kReceivePeerRefused;
    if ((msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0 ||
        static_cast<size_t>(received) < sizeof(RecordHeader))
        return err::kReceiveInvalidData;

    RecordHeader header;
    std::memcpy(&header, buffer.data(), sizeof header);
    if (header.magic != kRecordMagic || header.blockCount > kMaxBlocks || header.portCount > kMaxPorts ||
        header.bodySize > kMaxBodySize || header.inlineSize > kMaxInlineBlockBytes)
        return err::kReceiveInvalidData;
    size_t tableSize = header.blockCount * sizeof(RecordBlockEntry);
    // The length must add up exactly. For a 36-byte body with no blocks it is 16 + 0 + 36 + 0 =
    // 52, so a header that claims 40 body bytes expects 56 and is refused.
    if (static_cast<size_t>(received) != sizeof header + tableSize + header.bodySize + header.inlineSize)
        return err::kReceiveInvalidData;
    RecordBlockEntry entries[kMaxBlocks]{};
    std::memcpy(entries, buffer.data() + sizeof header, tableSize);
    size_t inlineTotal = 0;
    size_t memfdCount = 0;
    for (size_t i = 0; i < header.blockCount; ++i) {
        if (entries[i].placement == kBlockInline)
            inlineTotal += entries[i].size;
        else if (entries[i].placement == kBlockMemfd && entries[i].size <= kMaxBlockSize)
            ++memfdCount;
        else
            return err::kReceiveInvalidData;
    }
    // Extra descriptors or missing ones both make the record invalid.
    if (inlineTotal != header.inlineSize || descriptors.size() != header.portCount + memfdCount)
        return err::kReceiveInvalidData;

    Message message;
    const uint8_t* cursor = buffer.data() + sizeof header + tableSize;
    message.body.assign(cursor, cursor + header.bodySize);
    cursor += header.bodySize;
    // The descriptors after the ports are the memfds, taken in the order of the memfd entries.
    size_t nextDescriptor = header.portCount;
    for (size_t i = 0; i < header.blockCount; ++i) {
        Block block;
        if (entries[i].placement == kBlockInline) {
            block.assign(cursor, cursor + entries[i].size);
            cursor += entries[i].size;
        } else if (!MapSealedBlock(std::move(descriptors[nextDescriptor++]), entries[i].size, block)) {
            return err::kReceiveInvalidData;
        }
        message.blocks.push_back(std::move(block));
    }
    for (size_t i = 0; i < header.portCount; ++i) {
        // The result is ignored, so a port whose request fails is still handed over.
        RequestCredentials(descriptors[i].Get());
        message.ports.push_back(std::move(descriptors[i]));
    }
    // `record` is written only on success; every refusal above leaves it as it was.
    record.message = std::move(message);
    record.flags = header.flags;
    return 0;
}

Message PeerDiedNotice() {
    Message notice;
    // The body has the framing's 24-byte header layout: the total size at offset 4 and the message
    // id at offset 20.
    notice.body.assign(24, 0);
    uint32_t size = 24;
    std::memcpy(notice.body.data() + 4, &size, sizeof size);
    std::memcpy(notice.body.data() + 20, &kPeerDiedNoticeId, sizeof kPeerDiedNoticeId);
    return notice;
}

UniqueFd OpenPidfd(pid_t pid) {
    if (pid <= 0)
        return {};
    return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

bool PidfdExited(int pidfd) {
    pollfd p{pidfd, POLLIN, 0};
    // A zero timeout makes this a check that does not block; a pidfd turns readable once its
    // process has exited, and a poll error reads as not exited.
    return ::poll(&p, 1, 0) > 0;
}

} // namespace vell::agentlink
