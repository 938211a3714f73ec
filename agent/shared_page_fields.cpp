// shared_page_fields: writes every field of the shared globals record into a shared page, or prints
// every field of the record another process wrote there, one "name value" line each. The page is the
// shared memory of the open descriptor FD (a memfd of at least 4096 bytes). A 64-bit and a 32-bit build
// write and read each other's page (tools/i386/shared_page_check.py): they must write the same bytes and
// read the same values.
//   shared_page_fields write FD | read FD
#include "agent/hex_bytes.h"
#include "core/shared/globals.h"

#include <sys/mman.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vell::agent {
namespace {

// Every field a value of its own: sign bits, high bytes, fractions and a multibyte UTF-8 text.
void Fill(VELLARIONGLOBALS& g) {
    // Fields not set below, such as defaultFolder.state, keep the values this sets.
    InitSharedGlobals(&g);
    // The name includes a two-byte UTF-8 character, so both builds must copy its bytes unchanged.
    std::strcpy(g.readyEventName, "Local\\VellarionReady-é-4711");
    g.hostApiVersion = 253;
    // 0x81 prints as 129 from an unsigned field and as -127 from a signed one, so both builds must
    // agree on each field's signedness.
    g.reserved2 = 0x81;
    g.previewMark = 1;
    g.playState = 2;
    g.reserved3 = 0x7f;
    // Each filler byte differs from the others, so a shifted offset shows in the hex dump.
    for (uint8_t i = 0; i < sizeof g.filler1; ++i)
        g.filler1[i] = uint8_t(0xf0 + i);
    g.mouseTopLeft = {-1234, 567};
    // These are the bounds of a 16-bit signed value.
    g.mouseBottomRight = {32767, -32768};
    g.recordingProcess = -2147483647;
    g.recordingBeside = 1;
    for (uint8_t i = 0; i < sizeof g.reserved4; ++i)
        g.reserved4[i] = uint8_t(0xa0 + i);
    g.lastError.SetContext("Vell_ConvertSound");
    g.lastError.SetCode(-43);
    g.logLevel = 7;
    std::strcpy(g.reserved5, "reserved five");
    g.paramCount = 9;
    g.filler2[0] = 0xee;
    g.filler2[1] = 0x11;
    // snprintf cuts each text at kParamSlotSize; slot 3, for example, holds "slot 3 ¶ odd".
    for (int n = 0; n < int(VELLARIONGLOBALS::kParamSlotCount); ++n)
        std::snprintf(GetParamSlot(&g, n), VELLARIONGLOBALS::kParamSlotSize, "slot %d ¶ %s", n,
                      n % 2 ? "odd" : "even");
    // Each value is (row*3 + column - 4) * 0x10001, plus 0x40000000 in column 2: row 0 column 0
    // gives -262148, row 1 column 1 gives 0, and row 2 column 2 gives 262148 + 1073741824 =
    // 1074003972.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            g.matrix.matrix[row][column] = (row * 3 + column - 4) * 0x10001 + (column == 2 ? 0x40000000 : 0);
    g.cropRect = {-1, 2, 300, -400};
    g.resizeRect = {10, -20, 32000, -32000};
    g.quad.active = 1;
    for (uint8_t i = 0; i < sizeof g.quad.filler; ++i)
        g.quad.filler[i] = uint8_t(0x30 + i);
    g.quad.topLeftX = 0.1;
    // These take in the extremes a double can hold: a huge negative value, the smallest subnormal,
    // negative zero, and the value one step above 1.
    g.quad.topLeftY = -1e300;
    g.quad.topRightX = 1.0 / 3;
    g.quad.topRightY = 4.9e-324;
    g.quad.bottomRightX = -0.0;
    g.quad.bottomRightY = 123456789.125;
    g.quad.bottomLeftX = 2.5e-8;
    g.quad.bottomLeftY = -7.75;
    g.quad.sourceScale = 1.0000000000000002;
    g.previewQuality = -1;
    // The flag word also carries its top bit.
    g.defaultFolder.flags = XFileSpec::kOnBootVolume | 0x80000000u;
    g.defaultFolder.volume.Assign("Data");
    for (const char* folder : {"Users", "ünïcode", "a folder with spaces"})
        if (!g.defaultFolder.folders.Push(folder))
            std::fprintf(stderr, "the folder %s does not fit\n", folder);
    g.defaultFolder.name.Assign("the item.mov");
}

void Line(const char* name, const std::string& value) {
    std::printf("%s %s\n", name, value.c_str());
}

// Every integer field widens to int64 here, so one decimal format serves all sizes and signs.
std::string Number(int64_t value) {
    return std::to_string(value);
}

std::string Real(double value) {
    char text[40];
    // 17 significant digits let any double be read back exactly, including -0 and subnormals.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string Text(const char* text, size_t size) {
    // strnlen stops at the field's size, so an unterminated field prints all of its bytes and
    // nothing past them.
    return std::string(text, strnlen(text, size));
}

void Print(const VELLARIONGLOBALS& g) {
    Line("readyEventName", Text(g.readyEventName, sizeof g.readyEventName));
    Line("hostApiVersion", Number(g.hostApiVersion));
    Line("reserved2", Number(g.reserved2));
    Line("previewMark", Number(g.previewMark));
    Line("playState", Number(g.playState));
    Line("reserved3", Number(g.reserved3));
    Line("filler1", HexBytes(g.filler1, sizeof g.filler1));
    Line("mouseTopLeft", Number(g.mouseTopLeft.v) + " " + Number(g.mouseTopLeft.h));
    Line("mouseBottomRight", Number(g.mouseBottomRight.v) + " " + Number(g.mouseBottomRight.h));
    Line("recordingProcess", Number(g.recordingProcess));
    Line("recordingBeside", Number(g.recordingBeside));
    Line("reserved4", HexBytes(g.reserved4, sizeof g.reserved4));
    Line("lastError.code", Number(g.lastError.GetCode()));
    Line("lastError.message", Text(g.lastError.message, sizeof g.lastError.message));
    Line("lastError.context", Text(g.lastError.context, sizeof g.lastError.context));
    Line("logLevel", Number(g.logLevel));
    Line("reserved5", Text(g.reserved5, sizeof g.reserved5));
    Line("paramCount", Number(g.paramCount));
    Line("filler2", HexBytes(g.filler2, sizeof g.filler2));
    for (const auto& slot : g.paramSlots)
        Line("paramSlot", Text(slot, sizeof slot));
    for (const auto& row : g.matrix.matrix)
        Line("matrix", Number(row[0]) + " " + Number(row[1]) + " " + Number(row[2]));
    // Both rectangles print under the same name, and the reader tells them apart by their order:
    // crop first, then resize.
    const Rect rects[] = {g.cropRect, g.resizeRect};
    for (const Rect& r : rects)
        Line("rect", Number(r.top) + " " + Number(r.left) + " " + Number(r.bottom) + " " + Number(r.right));
    Line("quad.active", Number(g.quad.active));
    Line("quad.filler", HexBytes(g.quad.filler, sizeof g.quad.filler));
    // The list fixes the order of the nine "quad" lines, and the reader matches them by position.
    for (double corner :
         {g.quad.topLeftX, g.quad.topLeftY, g.quad.topRightX, g.quad.topRightY, g.quad.bottomRightX,
          g.quad.bottomRightY, g.quad.bottomLeftX, g.quad.bottomLeftY, g.quad.sourceScale})
        Line("quad", Real(corner));
    Line("previewQuality", Number(g.previewQuality));
    const XFileSpec& folder = g.defaultFolder;
    Line("defaultFolder.state", Number(folder.state));
    Line("defaultFolder.flags", Number(folder.flags));
    Line("defaultFolder.volume", folder.volume.str());
    // The list's bookkeeping is printed raw, so any difference in its layout between the builds
    // shows up before the entries do.
    Line("defaultFolder.folders", Number(folder.folders.count) + " " + Number(folder.folders.freeBytes) +
                                      " " + Number(folder.folders.firstOffset) + " " +
                                      Number(folder.folders.endOffset) + " " +
                                      Number(folder.folders.lastOffset));
    for (uint32_t i = 0; i < folder.folders.Count(); ++i)
        Line("defaultFolder.folder", folder.folders.At(i));
    Line("defaultFolder.name", folder.name.str());
}

} // namespace
} // namespace vell::agent

int main(int argc, char** argv) {
    const bool write = argc == 3 && std::strcmp(argv[1], "write") == 0;
    if (argc != 3 || (!write && std::strcmp(argv[1], "read") != 0)) {
        std::fprintf(stderr, "usage: %s write|read FD\n", argv[0]);
        return 2;
    }
    const int fd = std::atoi(argv[2]);
    // MAP_SHARED makes the writer's changes land in the memory file that the other process reads.
    // The file must hold at least kSharedGlobalsPageSize bytes, and a reader maps it read-only.
    void* page = mmap(nullptr, vell::kSharedGlobalsPageSize, write ? PROT_READ | PROT_WRITE : PROT_READ,
                      MAP_SHARED, fd, 0);
    if (page == MAP_FAILED) {
        std::perror("mmap");
        return 1;
    }
    // The record starts at the first byte of the page.
    auto* record = static_cast<vell::VELLARIONGLOBALS*>(page);
    if (write)
        vell::agent::Fill(*record);
    else
        vell::agent::Print(*record);
    munmap(page, vell::kSharedGlobalsPageSize);
    return 0;
}
