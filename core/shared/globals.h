// The shared globals record: the state that the plug-in and the agent both see, at the start of the
// 4096-byte page they share. It is a shared-memory format: the layout below is the same in 32-bit and
// 64-bit builds, with the declared filler bytes and no alignment gaps (the 8-byte numbers sit at offsets
// that are multiples of 4 only, hence the 4-byte packing).
#pragma once

#include "core/shared/error_record.h"
#include "core/shared/file_location.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace vell {

// A point, vertical first.
struct Point {
    int16_t v;
    int16_t h;
};

struct Rect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

// The 3x3 transform matrix: a point (x, y, 1) is a row vector multiplied from the left. Columns 0 and 1
// in 16.16 fixed point, column 2 in 2.30 fixed point.
struct SharedMemMatrixRecord {
    int32_t matrix[3][3];
};

#pragma pack(push, 4)

// The four-corner transform.
struct QuadStruct {
    uint8_t active;
    uint8_t filler[7];
    double topLeftX;
    double topLeftY;
    double topRightX;
    double topRightY;
    double bottomRightX;
    double bottomRightY;
    double bottomLeftX;
    double bottomLeftY;
    double sourceScale;
};

struct VELLARIONGLOBALS {
    static constexpr size_t kParamSlotCount = 10;
    static constexpr size_t kParamSlotSize = 104;

    char readyEventName[128]; // Windows: the name of the agent's ready event
    uint8_t hostApiVersion;   // the host's plug-in API version (50 to 255), for the agent; 0 until Init
    uint8_t reserved2;
    uint8_t previewMark; // 1: preview images carry the corner mark
    uint8_t playState;   // waited playback: 1 while the plug-in forwards, 2 once the agent plays, 0 to stop
    uint8_t reserved3;
    uint8_t filler1[3];
    Point mouseTopLeft;     // last queried mouse position, from the content's top-left corner
    Point mouseBottomRight; // the same, from the content's bottom-right corner
    int32_t recordingProcess; // the process whose asynchronous recording runs (0: none); it may end first
    uint8_t recordingBeside;  // 1: that recording is written beside its target, which held data
    uint8_t reserved4[3];
    KVSError lastError;
    int32_t logLevel; // 0 to 7
    char reserved5[100];
    int16_t paramCount; // number of delimited-parameter fields
    uint8_t filler2[2];
    char paramSlots[kParamSlotCount][kParamSlotSize];
    SharedMemMatrixRecord matrix;
    Rect cropRect;
    Rect resizeRect;
    QuadStruct quad;
    int32_t previewQuality;  // -1 to 1024
    XFileSpec defaultFolder; // base folder of relative paths
};

#pragma pack(pop)

static_assert(sizeof(Point) == 4);
static_assert(offsetof(Point, v) == 0);
static_assert(offsetof(Point, h) == 2);

static_assert(sizeof(Rect) == 8);
static_assert(offsetof(Rect, top) == 0);
static_assert(offsetof(Rect, left) == 2);
static_assert(offsetof(Rect, bottom) == 4);
static_assert(offsetof(Rect, right) == 6);

static_assert(sizeof(SharedMemMatrixRecord) == 36);
static_assert(offsetof(SharedMemMatrixRecord, matrix) == 0);

static_assert(sizeof(QuadStruct) == 80);
static_assert(offsetof(QuadStruct, active) == 0);
static_assert(offsetof(QuadStruct, filler) == 1);
static_assert(offsetof(QuadStruct, topLeftX) == 8);
static_assert(offsetof(QuadStruct, topLeftY) == 16);
static_assert(offsetof(QuadStruct, topRightX) == 24);
static_assert(offsetof(QuadStruct, topRightY) == 32);
static_assert(offsetof(QuadStruct, bottomRightX) == 40);
static_assert(offsetof(QuadStruct, bottomRightY) == 48);
static_assert(offsetof(QuadStruct, bottomLeftX) == 56);
static_assert(offsetof(QuadStruct, bottomLeftY) == 64);
static_assert(offsetof(QuadStruct, sourceScale) == 72);

static_assert(std::is_standard_layout_v<VELLARIONGLOBALS>);
static_assert(sizeof(VELLARIONGLOBALS) == 3772);
static_assert(offsetof(VELLARIONGLOBALS, readyEventName) == 0);
static_assert(offsetof(VELLARIONGLOBALS, hostApiVersion) == 128);
static_assert(offsetof(VELLARIONGLOBALS, reserved2) == 129);
static_assert(offsetof(VELLARIONGLOBALS, previewMark) == 130);
static_assert(offsetof(VELLARIONGLOBALS, playState) == 131);
static_assert(offsetof(VELLARIONGLOBALS, reserved3) == 132);
static_assert(offsetof(VELLARIONGLOBALS, filler1) == 133);
static_assert(offsetof(VELLARIONGLOBALS, mouseTopLeft) == 136);
static_assert(offsetof(VELLARIONGLOBALS, mouseBottomRight) == 140);
static_assert(offsetof(VELLARIONGLOBALS, recordingProcess) == 144);
static_assert(offsetof(VELLARIONGLOBALS, recordingBeside) == 148);
static_assert(offsetof(VELLARIONGLOBALS, reserved4) == 149);
static_assert(offsetof(VELLARIONGLOBALS, lastError) == 152);
static_assert(offsetof(VELLARIONGLOBALS, logLevel) == 1180);
static_assert(offsetof(VELLARIONGLOBALS, reserved5) == 1184);
static_assert(offsetof(VELLARIONGLOBALS, paramCount) == 1284);
static_assert(offsetof(VELLARIONGLOBALS, filler2) == 1286);
static_assert(offsetof(VELLARIONGLOBALS, paramSlots) == 1288);
static_assert(offsetof(VELLARIONGLOBALS, matrix) == 2328);
static_assert(offsetof(VELLARIONGLOBALS, cropRect) == 2364);
static_assert(offsetof(VELLARIONGLOBALS, resizeRect) == 2372);
static_assert(offsetof(VELLARIONGLOBALS, quad) == 2380);
static_assert(offsetof(VELLARIONGLOBALS, quad) + offsetof(QuadStruct, topLeftX) == 2388);
static_assert(offsetof(VELLARIONGLOBALS, quad) + offsetof(QuadStruct, sourceScale) == 2452);
static_assert(offsetof(VELLARIONGLOBALS, previewQuality) == 2460);
static_assert(offsetof(VELLARIONGLOBALS, defaultFolder) == 2464);

// The size of the page that holds the record; the bytes behind the record stay zero.
inline constexpr size_t kSharedGlobalsPageSize = 4096;
static_assert(sizeof(VELLARIONGLOBALS) <= kSharedGlobalsPageSize);

// All bytes := 0, the last-error record cleared, then the defaults. `record` points at the raw memory
// that is to hold the record (at least sizeof(VELLARIONGLOBALS) bytes, suitably aligned).
void InitSharedGlobals(VELLARIONGLOBALS* record);
// defaultFolder constructed empty, previewQuality 512, previewMark 1.
void SetGlobalsDefaults(VELLARIONGLOBALS* record);
// The last-error record cleared and defaultFolder destroyed; before the record's memory is released.
void ResetSharedGlobals(VELLARIONGLOBALS* record);

// The process-wide pointer to the record, set by whoever creates or maps it; null while there is none.
void SetSharedGlobals(VELLARIONGLOBALS* record);
VELLARIONGLOBALS* SharedGlobals();

// The play state byte of the record (a byte of its own while there is no record), read and written by
// the threads of both processes: a waited playback sets 1 while the plug-in forwards, the agent's play
// loop 2 once the sound plays, and 0 ends the playback.
std::atomic_ref<uint8_t> PlayState();

// Delimited-parameter slot n for n = 1 to 9; slot 0 for any other n.
char* GetParamSlot(VELLARIONGLOBALS* record, int n);

// Copy the transform matrix into and out of the process-wide record; without a record, Store does
// nothing and Load answers zeros.
void StoreTransformMatrix(const SharedMemMatrixRecord& matrix);
SharedMemMatrixRecord LoadTransformMatrix();

} // namespace vell
