#include "core/shared/globals.h"

#include <atomic>
#include <cstring>
#include <new>

namespace vell {
namespace {

std::atomic<VELLARIONGLOBALS*> gSharedGlobals{nullptr};

} // namespace

void InitSharedGlobals(VELLARIONGLOBALS* record) {
    if (record == nullptr)
        return;
    std::memset(static_cast<void*>(record), 0, sizeof *record);
    ::new (static_cast<void*>(&record->lastError)) KVSError();
    SetGlobalsDefaults(record);
}

void SetGlobalsDefaults(VELLARIONGLOBALS* record) {
    if (record == nullptr)
        return;
    ::new (static_cast<void*>(&record->defaultFolder)) XFileSpec();
    record->previewQuality = 512;
    record->previewMark = 1;
}

void ResetSharedGlobals(VELLARIONGLOBALS* record) {
    if (record == nullptr)
        return;
    record->lastError.Clear();
    // What the record's destructor does, done in place: the bytes stay in the page for the other side
    // to see (a real destructor call would end the object's life and let the compiler drop the stores).
    record->defaultFolder.Clear();
    record->defaultFolder.state = XFileSpec::kDestroyed;
}

void SetSharedGlobals(VELLARIONGLOBALS* record) {
    gSharedGlobals.store(record, std::memory_order_release);
}

VELLARIONGLOBALS* SharedGlobals() {
    return gSharedGlobals.load(std::memory_order_acquire);
}

char* GetParamSlot(VELLARIONGLOBALS* record, int n) {
    if (record == nullptr)
        return nullptr;
    size_t slot = n >= 1 && n <= 9 ? static_cast<size_t>(n) : 0;
    return record->paramSlots[slot];
}

std::atomic_ref<uint8_t> PlayState() {
    static uint8_t standIn = 0;
    VELLARIONGLOBALS* record = SharedGlobals();
    return std::atomic_ref<uint8_t>(record != nullptr ? record->playState : standIn);
}

void StoreTransformMatrix(const SharedMemMatrixRecord& matrix) {
    if (VELLARIONGLOBALS* record = SharedGlobals())
        std::memcpy(&record->matrix, &matrix, sizeof matrix);
}

SharedMemMatrixRecord LoadTransformMatrix() {
    SharedMemMatrixRecord matrix{};
    if (const VELLARIONGLOBALS* record = SharedGlobals())
        std::memcpy(&matrix, &record->matrix, sizeof matrix);
    return matrix;
}

} // namespace vell
