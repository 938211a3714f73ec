// Atom containers: a tree of atoms, each a 20-byte big-endian header (size, type, id, reserved, child
// count, reserved) followed by its data (a leaf) or its children, under a root atom 'sean'. Exporter
// settings and tween samples are kept in them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/fourcc.h"

namespace vell::media {

struct Atom {
    FourCC type;
    uint32_t id = 1;
    std::vector<uint8_t> data;  // a leaf's data
    std::vector<Atom> children; // or its children
};

// The container's bytes of a root's children.
std::vector<uint8_t> WriteAtomContainer(const std::vector<Atom>& children);
// The root's children; none for malformed bytes (sizes past the end, too deep, too many atoms).
std::optional<std::vector<Atom>> ReadAtomContainer(std::span<const uint8_t> bytes);
// The first atom of the type among the atoms.
const Atom* FindAtom(const std::vector<Atom>& atoms, FourCC type);

// A leaf of a big-endian number.
Atom LeafU16(FourCC type, uint16_t value);
Atom LeafU32(FourCC type, uint32_t value);

} // namespace vell::media
