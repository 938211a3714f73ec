// link_message_fields: writes one body of every message of the agent link to its standard output, each
// field with a value of its own that fills the field's width (all bits, the top bit alone, or distinct
// bytes with the top bit), or reads such bodies from its standard input and checks every field, printing
// the first that differs. The bodies and their members come from the same tables as the message structs
// (link_message_fields.inc); the records the structs are made of (header, descriptors, handles) are
// walked member by member. A 64-bit and a 32-bit build read each other's bodies
// (tools/i386/link_message_check.py): they must write the same bytes and read every field alike.
//   link_message_fields write | read
#include "agent/hex_bytes.h"
#include "agentlink/messages/agentcall_messages.h"
#include "agentlink/messages/hostapi_messages.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

namespace vell::agentlink {
namespace {

// A field at the end of the walk: a number or a byte array, where it lies in its body.
struct Field {
    std::string name;
    size_t offset;
    size_t size;
};

struct Body {
    int32_t id;
    std::string name;
    size_t size;
    std::vector<Field> fields;
};

using Fields = std::vector<Field>;

template <typename T>
void Walk(Fields& out, const std::string& name, size_t offset, const T*) {
    static_assert(std::is_arithmetic_v<T> || std::is_array_v<T>, "a record the walk does not know");
    out.push_back({name, offset, sizeof(T)});
}

#define VELL_MEMBER(Record, member)                                                                          \
    Walk(out, name + "." #member, offset + offsetof(Record, member),                                         \
         static_cast<const std::remove_cvref_t<decltype(Record::member)>*>(nullptr))

void Walk(Fields& out, const std::string& name, size_t offset, const MessageHeader*) {
    VELL_MEMBER(MessageHeader, bits);
    VELL_MEMBER(MessageHeader, size);
    VELL_MEMBER(MessageHeader, remotePort);
    VELL_MEMBER(MessageHeader, localPort);
    VELL_MEMBER(MessageHeader, voucher);
    VELL_MEMBER(MessageHeader, id);
}

void Walk(Fields& out, const std::string& name, size_t offset, const NdrRecord*) {
    VELL_MEMBER(NdrRecord, bytes);
}

void Walk(Fields& out, const std::string& name, size_t offset, const OolDescriptor*) {
    VELL_MEMBER(OolDescriptor, address);
    VELL_MEMBER(OolDescriptor, deallocate);
    VELL_MEMBER(OolDescriptor, copy);
    VELL_MEMBER(OolDescriptor, reserved);
    VELL_MEMBER(OolDescriptor, type);
    VELL_MEMBER(OolDescriptor, size);
}

void Walk(Fields& out, const std::string& name, size_t offset, const PortDescriptor*) {
    VELL_MEMBER(PortDescriptor, name);
    VELL_MEMBER(PortDescriptor, reserved1);
    VELL_MEMBER(PortDescriptor, reserved2);
    VELL_MEMBER(PortDescriptor, disposition);
    VELL_MEMBER(PortDescriptor, type);
}

void Walk(Fields& out, const std::string& name, size_t offset, const AgentObjectHandle*) {
    VELL_MEMBER(AgentObjectHandle, object);
    VELL_MEMBER(AgentObjectHandle, kind);
}

void Walk(Fields& out, const std::string& name, size_t offset, const HostExceptionRecord*) {
    VELL_MEMBER(HostExceptionRecord, version);
    VELL_MEMBER(HostExceptionRecord, code);
}

void Walk(Fields& out, const std::string& name, size_t offset, const Point*) {
    VELL_MEMBER(Point, v);
    VELL_MEMBER(Point, h);
}

#undef VELL_MEMBER

template <typename T>
void WalkMember(Fields& out, const std::string& name, size_t offset) {
    Walk(out, name, offset, static_cast<const T*>(nullptr));
}

// A row of the generated list: a body (walk is null) or a member of the body above it.
struct Row {
    int32_t id;
    const char* name;
    size_t offset; // a body's size
    void (*walk)(Fields& out, const std::string& name, size_t offset);
};

constexpr Row kRows[] = {
#define VELL_LINK_BODY(id, name, Struct) {id, name, sizeof(Struct), nullptr},
#define VELL_LINK_FIELD(Struct, member)                                                                      \
    {0, #member, offsetof(Struct, member), &WalkMember<std::remove_cvref_t<decltype(Struct::member)>>},
#include "agentlink/messages/link_message_fields.inc"
#undef VELL_LINK_BODY
#undef VELL_LINK_FIELD
};

std::vector<Body> Bodies() {
    std::vector<Body> bodies;
    for (const Row& row : kRows) {
        if (row.walk == nullptr)
            bodies.push_back({row.id, row.name, row.offset, {}});
        else
            row.walk(bodies.back().fields, row.name, row.offset);
    }
    return bodies;
}

// The fields of a body must follow each other without a gap and end where the body ends: a member left
// out of a list would leave its bytes unchecked.
bool CoversItsBody(const Body& body) {
    size_t at = 0;
    for (const Field& field : body.fields) {
        if (field.offset != at) {
            std::fprintf(stderr, "%s: %s starts at %zu, not at %zu\n", body.name.c_str(), field.name.c_str(),
                         field.offset, at);
            return false;
        }
        at += field.size;
    }
    if (at != body.size)
        std::fprintf(stderr, "%s: its fields end at %zu, the body at %zu\n", body.name.c_str(), at,
                     body.size);
    return at == body.size;
}

// The value of the n-th field of the walk, little-endian: all bits set, the top bit alone (a signed
// minimum), or distinct bytes with the lowest and the top bit set, in turn.
std::vector<uint8_t> ValueOf(size_t n, size_t size) {
    std::vector<uint8_t> bytes(size, 0);
    switch (n % 3) {
    case 0:
        bytes.assign(size, 0xff);
        break;
    case 1:
        bytes.back() = 0x80;
        break;
    default:
        for (size_t i = 0; i < size; ++i)
            bytes[i] = uint8_t(0x5a + 0x11 * i + n);
        bytes.front() |= 0x01;
        bytes.back() |= 0x80;
        break;
    }
    return bytes;
}

// The stream: "VLMF", the number of bodies (32 bits), then each body: its name's length (16 bits), its name,
// its size (32 bits) and its bytes; numbers little-endian.
constexpr char kMagic[4] = {'V', 'L', 'M', 'F'};

template <typename T>
void Append(std::string& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

int WriteBodies(const std::vector<Body>& bodies) {
    std::string out(kMagic, sizeof kMagic);
    Append(out, uint32_t(bodies.size()));
    size_t n = 0;
    for (const Body& body : bodies) {
        std::vector<uint8_t> bytes(body.size, 0);
        for (const Field& field : body.fields) {
            const std::vector<uint8_t> value = ValueOf(n++, field.size);
            std::memcpy(bytes.data() + field.offset, value.data(), value.size());
        }
        Append(out, uint16_t(body.name.size()));
        out += body.name;
        Append(out, uint32_t(body.size));
        out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
        std::perror("writing the bodies");
        return 1;
    }
    return 0;
}

// Reads the stream's numbers and bytes in order; every read past its end fails the reading.
class Reader {
public:
    explicit Reader(std::string data) : data_(std::move(data)) {}

    template <typename T>
    bool Number(T& value) {
        if (data_.size() - at_ < sizeof value)
            return false;
        std::memcpy(&value, data_.data() + at_, sizeof value);
        at_ += sizeof value;
        return true;
    }

    bool Bytes(size_t count, const uint8_t*& bytes) {
        if (data_.size() - at_ < count)
            return false;
        bytes = reinterpret_cast<const uint8_t*>(data_.data() + at_);
        at_ += count;
        return true;
    }

    bool AtEnd() const { return at_ == data_.size(); }

private:
    std::string data_;
    size_t at_ = 0;
};

int CheckBodies(const std::vector<Body>& bodies) {
    Reader in(std::string(std::istreambuf_iterator<char>(std::cin), {}));
    const uint8_t* magic = nullptr;
    uint32_t count = 0;
    if (!in.Bytes(sizeof kMagic, magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0 ||
        !in.Number(count)) {
        std::printf("the input is no stream of message bodies\n");
        return 1;
    }
    if (count != bodies.size()) {
        std::printf("%u bodies written, %zu here\n", count, bodies.size());
        return 1;
    }
    size_t n = 0;
    for (const Body& body : bodies) {
        uint16_t nameSize = 0;
        const uint8_t* name = nullptr;
        uint32_t size = 0;
        const uint8_t* bytes = nullptr;
        if (!in.Number(nameSize) || !in.Bytes(nameSize, name) || !in.Number(size) || !in.Bytes(size, bytes)) {
            std::printf("the input ends inside the body of %s\n", body.name.c_str());
            return 1;
        }
        const std::string written(reinterpret_cast<const char*>(name), nameSize);
        if (written != body.name) {
            std::printf("the body of %s written where %s is here\n", written.c_str(), body.name.c_str());
            return 1;
        }
        if (size != body.size) {
            std::printf("%s: %u bytes written, %zu here\n", body.name.c_str(), size, body.size);
            return 1;
        }
        for (const Field& field : body.fields) {
            const std::vector<uint8_t> value = ValueOf(n++, field.size);
            if (std::memcmp(bytes + field.offset, value.data(), value.size()) != 0) {
                std::printf("%s.%s (%zu bytes at %zu): %s expected, %s read\n", body.name.c_str(),
                            field.name.c_str(), field.size, field.offset,
                            agent::HexBytes(value.data(), value.size()).c_str(),
                            agent::HexBytes(bytes + field.offset, field.size).c_str());
                return 1;
            }
        }
    }
    if (!in.AtEnd()) {
        std::printf("the input goes on after its %u bodies\n", count);
        return 1;
    }
    std::printf("%zu bodies, %zu fields read alike\n", bodies.size(), n);
    return 0;
}

} // namespace
} // namespace vell::agentlink

int main(int argc, char** argv) {
    const bool write = argc == 2 && std::strcmp(argv[1], "write") == 0;
    if (argc != 2 || (!write && std::strcmp(argv[1], "read") != 0)) {
        std::fprintf(stderr, "usage: %s write|read\n", argv[0]);
        return 2;
    }
    const std::vector<vell::agentlink::Body> bodies = vell::agentlink::Bodies();
    for (const vell::agentlink::Body& body : bodies)
        if (!vell::agentlink::CoversItsBody(body))
            return 2;
    return write ? vell::agentlink::WriteBodies(bodies) : vell::agentlink::CheckBodies(bodies);
}
