/*
 * Serializes a tree of Atom values into nested big-endian records and parses such bytes back.
 * Writing wraps the caller's atoms in one root of type 'sean' and recurses depth-first, filling in
 * each header only after its body is known. Reading expects one such root at the front and returns
 * its children. It refuses input whose sizes overrun their parent, that nests too deep, or that
 * holds more than 4096 atoms in all. The leaf helpers build the 2- or 4-byte big-endian payloads
 * that the settings code stores.
 */
#include "media/framework/atom_container.h"

#include "base/byte_order.h"

namespace vell::media {
namespace {

constexpr size_t kHeaderSize = 20;
constexpr int kMaxDepth = 16;
constexpr size_t kMaxAtoms = 4096;

void WriteAtom(const Atom& atom, std::vector<uint8_t>& out) {
    const size_t start = out.size();
    // Room for the header is reserved first because its size field is known only once the body and
    // all descendants have been appended. An atom with children never writes its own data.
    out.resize(start + kHeaderSize);
    if (atom.children.empty())
        out.insert(out.end(), atom.data.begin(), atom.data.end());
    for (const Atom& child : atom.children)
        WriteAtom(child, out);
    // The pointer is taken only now because the appends above may reallocate out. Example: a
    // LeafU32 comes to 20 + 4 = 24 bytes, so its size field is 24 and its child count is 0.
    uint8_t* h = out.data() + start;
    StoreBigEndian<uint32_t>(h, uint32_t(out.size() - start));
    StoreBigEndian<uint32_t>(h + 4, atom.type.value());
    StoreBigEndian<uint32_t>(h + 8, atom.id);
    StoreBigEndian<uint16_t>(h + 12, 0);
    StoreBigEndian<uint16_t>(h + 14, uint16_t(atom.children.size()));
    StoreBigEndian<uint32_t>(h + 16, 0);
}

bool ReadAtoms(std::span<const uint8_t> bytes, uint16_t count, int depth, size_t& total,
               std::vector<Atom>& out) {
    if (depth > kMaxDepth)
        return false;
    size_t at = 0;
    for (uint16_t i = 0; i < count; ++i) {
        // The total counter is shared by every recursion level, so the 4096 limit covers the whole
        // tree and not each level.
        if (bytes.size() - at < kHeaderSize || ++total > kMaxAtoms)
            return false;
        const uint8_t* h = bytes.data() + at;
        const uint32_t size = LoadBE32(h);
        // A size below the header length or past the parent's remaining bytes fails the whole
        // read. Bytes left over after the declared count of atoms are ignored.
        if (size < kHeaderSize || size > bytes.size() - at)
            return false;
        Atom atom;
        atom.type = FourCC(LoadBE32(h + 4));
        atom.id = LoadBE32(h + 8);
        const uint16_t children = LoadBE16(h + 14);
        std::span<const uint8_t> body = bytes.subspan(at + kHeaderSize, size - kHeaderSize);
        if (children > 0) {
            if (!ReadAtoms(body, children, depth + 1, total, atom.children))
                return false;
        } else {
            atom.data.assign(body.begin(), body.end());
        }
        out.push_back(std::move(atom));
        at += size;
    }
    return true;
}

} // namespace

std::vector<uint8_t> WriteAtomContainer(const std::vector<Atom>& children) {
    std::vector<uint8_t> out;
    Atom root{FourCC("sean"), 1, {}, children};
    WriteAtom(root, out);
    return out;
}

std::optional<std::vector<Atom>> ReadAtomContainer(std::span<const uint8_t> bytes) {
    std::vector<Atom> roots;
    size_t total = 0;
    // Only one root is read from the front, and bytes after it are ignored. A root of any other
    // type also counts as malformed.
    if (!ReadAtoms(bytes, 1, 0, total, roots) || roots.front().type != FourCC("sean"))
        return std::nullopt;
    return std::move(roots.front().children);
}

const Atom* FindAtom(const std::vector<Atom>& atoms, FourCC type) {
    for (const Atom& atom : atoms) {
        if (atom.type == type)
            return &atom;
    }
    return nullptr;
}

Atom LeafU16(FourCC type, uint16_t value) {
    Atom atom{type, 1, std::vector<uint8_t>(2), {}};
    StoreBigEndian<uint16_t>(atom.data.data(), value);
    return atom;
}

Atom LeafU32(FourCC type, uint32_t value) {
    Atom atom{type, 1, std::vector<uint8_t>(4), {}};
    StoreBigEndian<uint32_t>(atom.data.data(), value);
    return atom;
}

} // namespace vell::media
