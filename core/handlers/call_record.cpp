/*
 * Holds the host's current call record in one file-local pointer.
 */
#include "core/handlers/call_record.h"

namespace vell {
namespace {

ExternCallRecord* gRecord = nullptr;

} // namespace

void SetCurrentCallRecord(ExternCallRecord* record) {
    gRecord = record;
}

const ExternCallRecord* CurrentCallRecord() {
    return gRecord;
}

// Zero when no record has been stored yet.
int16_t HostApiVersion() {
    return gRecord != nullptr ? gRecord->apiVersion : 0;
}

} // namespace vell
