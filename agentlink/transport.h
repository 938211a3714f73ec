// The records that carry the link's messages over SOCK_SEQPACKET sockets between the plug-in and the
// agent, and the statuses of the transport.
//
// One record is one message: a 16-byte record header, a table of its blocks, the message body, then the
// bytes of the blocks that travel inline. A block over 64 KiB (or one that no longer fits inline) travels
// as a sealed memfd instead. The message's ports and the memfds of its blocks travel as descriptors
// (SCM_RIGHTS), ports first. Every record is received with the sender's kernel-verified credentials,
// and a record from any process but the expected peer is refused.
#pragma once

#include "agentlink/link_message.h"
#include "base/error_codes.h"
#include "base/status.h"
#include "base/unique_fd.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vell::agentlink {

// Sends and receives answer the statuses numbered as the link's kernel statuses are (err::kSend... and
// err::kReceive..., base/error_codes.h).

// Limits of one record.
inline constexpr size_t kMaxBodySize = 1024;
inline constexpr size_t kMaxBlocks = 4;
inline constexpr size_t kMaxPorts = 4;
inline constexpr size_t kMaxInlineBlockBytes = 64 * 1024;
inline constexpr size_t kMaxBlockSize = 256u * 1024 * 1024; // a memfd block larger than this is refused

// Record flags.
inline constexpr uint16_t kRecordExpectsReply = 1; // a request answered on the same connection
inline constexpr uint16_t kRecordAttach = 2;       // hands a connection (its one port) to a server endpoint

#pragma pack(push, 4)
struct RecordHeader {
    uint32_t magic;
    uint16_t flags;
    uint8_t blockCount;
    uint8_t portCount;
    uint32_t bodySize;
    uint32_t inlineSize; // the bytes of the inline blocks after the body
};
struct RecordBlockEntry {
    uint32_t size;
    uint32_t placement; // kBlockInline or kBlockMemfd
};
#pragma pack(pop)

inline constexpr uint32_t kRecordMagic = 0x4B4E4C56; // the bytes "VLNK" read as a little-endian number
inline constexpr uint32_t kBlockInline = 0;
inline constexpr uint32_t kBlockMemfd = 1;

static_assert(sizeof(RecordHeader) == 16);
static_assert(offsetof(RecordHeader, magic) == 0);
static_assert(offsetof(RecordHeader, flags) == 4);
static_assert(offsetof(RecordHeader, blockCount) == 6);
static_assert(offsetof(RecordHeader, portCount) == 7);
static_assert(offsetof(RecordHeader, bodySize) == 8);
static_assert(offsetof(RecordHeader, inlineSize) == 12);
static_assert(sizeof(RecordBlockEntry) == 8);
static_assert(offsetof(RecordBlockEntry, size) == 0);
static_assert(offsetof(RecordBlockEntry, placement) == 4);

inline constexpr size_t kMaxRecordSize =
    sizeof(RecordHeader) + kMaxBlocks * sizeof(RecordBlockEntry) + kMaxBodySize + kMaxInlineBlockBytes;

// The process a channel talks to: only records sent by this process, under this user, are accepted.
struct PeerIdentity {
    pid_t pid = 0;
    uid_t uid = 0;
};

// A new connected pair of SOCK_SEQPACKET sockets, close-on-exec, both asking for the sender's
// credentials with every record. Empty descriptors when the system refuses.
struct SocketPair {
    UniqueFd first;
    UniqueFd second;
};
SocketPair MakeSocketPair();
// Asks for the sender's credentials with every record received on the socket; false when refused.
bool RequestCredentials(int fd);

// Sends the message as one record with MSG_NOSIGNAL. The message's ports are sent as copies (the
// caller keeps its descriptors). Answers 0, err::kSendInvalidDest when the peer's end is closed,
// err::kSendInvalidData when the message exceeds the limits, err::kSendNoBuffer when a block cannot be
// staged.
Status SendRecord(int fd, const Message& message, uint16_t flags);

struct ReceivedRecord {
    Message message;
    uint16_t flags = 0;
};

// The time limit of a receive on a socket that is known to be readable: no wait at all.
inline constexpr int kAlreadyReadable = -2;

// Receives one record. With a time limit (milliseconds; -1 for none; kAlreadyReadable) and, when given, a
// pidfd of the peer whose end also ends the wait. Answers 0, err::kReceivePortDied (the socket hung up or the
// peer died), err::kReceiveTimedOut, err::kReceivePeerRefused (wrong sender: the record and its descriptors
// are dropped) or err::kReceiveInvalidData (a malformed record, dropped).
Status ReceiveRecord(int fd, const PeerIdentity& peer, ReceivedRecord& record, int timeoutMs = -1,
                     int peerPidfd = -1);

// Takes a memory file as a block: it must be sealed against shrinking, growing and writing and hold
// exactly `size` bytes (at most kMaxBlockSize). Its pages are mapped read-only rather than copied, so
// that a large block is held once and whoever else holds the file cannot change them; the block keeps
// the file, and sending the block again sends the same file. False when the file is refused.
bool MapSealedBlock(UniqueFd fd, uint64_t size, Block& block);

// The notice that stands in the reply's place when the peer died before it answered.
Message PeerDiedNotice();

// A pidfd for the process; empty when it is gone or the system refuses.
UniqueFd OpenPidfd(pid_t pid);
// Whether the process behind the pidfd has ended.
bool PidfdExited(int pidfd);

} // namespace vell::agentlink
