// The FM_ operations of DataVect.
#include "objects/data_vect.h"

#include "hostapi/fm_api.h"
#include "objects/boundary.h"

using namespace hostapi::objects;

// Returns a reference to the stored element itself, so the reference stays usable only while that
// element remains in items.
const HostData& HostDataVect::At(uint32_t position) const {
    // Valid positions are 0 to size - 1; an empty list rejects every position, including 0.
    if (position >= items.size()) {
        throw InvalidArgument("parameter position out of range");
    }
    return *items[position];
}

namespace {

template <typename Result, typename Body>
Result AtAs(const HostDataVect* self, uint32_t position, HostExceptionRecord* err, Result fallback,
            Body&& body) {
    // The lookup runs inside Guarded together with body, so a bad position thrown by At ends the
    // call with fallback and body is never reached.
    return Guarded(err, fallback, [&] { return body(Need(self).At(position)); });
}

} // namespace

HostDataVect* FM_DataVect_Constructor1(HostExceptionRecord* err) {
    return Guarded<HostDataVect*>(err, nullptr, [] { return NewObject<HostDataVect>(); });
}

uint32_t FM_DataVect_Size(const HostDataVect* self, HostExceptionRecord* err) {
    // The element count is returned as uint32_t; 0 is the fallback when the call fails.
    return Query(self, err, uint32_t{0}, [](const HostDataVect& v) { return v.items.size(); });
}

void FM_DataVect_Clear(HostDataVect* self, HostExceptionRecord* err) {
    Update(self, err, [](HostDataVect& v) {
        v.items.clear();
        // Clearing popped as well frees every element handed out by PopBack, so pointers it
        // returned are no longer valid after Clear.
        v.popped.clear();
    });
}

bool FM_DataVect_IsEmpty(const HostDataVect* self, HostExceptionRecord* err) {
    // The fallback is true, so a failed call reports the list as empty.
    return Query(self, err, true, [](const HostDataVect& v) { return v.items.empty(); });
}

void FM_DataVect_PushBack(HostDataVect* self, const HostData* entry, HostExceptionRecord* err) {
    Update(self, err, [&](HostDataVect& v) {
        // The copy is made before the list changes; if reserve then throws, the unique_ptr frees
        // the copy and items is untouched.
        auto copy = std::make_unique<HostData>(Need(entry));
        v.items.reserve(v.items.size() + 1);
        v.items.push_back(std::move(copy));
    });
}

// The last element, taken off the list; null with error 2 for an empty list.
HostData* FM_DataVect_PopBack(HostDataVect* self, HostExceptionRecord* err) {
    return Guarded<HostData*>(err, nullptr, [&] {
        HostDataVect& v = Need(self);
        if (v.items.empty()) {
            throw InvalidArgument("empty parameter list");
        }
        // Reserving first puts any allocation failure ahead of the move out of items, so a failed
        // pop leaves both vectors as they were.
        v.popped.reserve(v.popped.size() + 1);
        v.popped.push_back(std::move(v.items.back()));
        v.items.pop_back();
        // The returned pointer stays valid because popped keeps owning the element; popped grows
        // with each pop until the list is cleared or deleted.
        return v.popped.back().get();
    });
}

const HostData* FM_DataVect_At(const HostDataVect* self, uint32_t position, HostExceptionRecord* err) {
    return AtAs(self, position, err, static_cast<const HostData*>(nullptr),
                [](const HostData& d) { return &d; });
}

const HostText* FM_DataVect_AtAsText(const HostDataVect* self, uint32_t position, HostExceptionRecord* err) {
    return AtAs(self, position, err, static_cast<const HostText*>(nullptr),
                [&](const HostData& d) { return FM_Data_GetAsText(&d, err); });
}

const HostFixPt* FM_DataVect_AtAsNumber(const HostDataVect* self, uint32_t position,
                                        HostExceptionRecord* err) {
    return AtAs(self, position, err, static_cast<const HostFixPt*>(nullptr),
                [&](const HostData& d) { return FM_Data_GetAsNumber(&d, err); });
}

const HostDateTime* FM_DataVect_AtAsDate(const HostDataVect* self, uint32_t position,
                                         HostExceptionRecord* err) {
    return AtAs(self, position, err, static_cast<const HostDateTime*>(nullptr),
                [&](const HostData& d) { return FM_Data_GetAsDate(&d, err); });
}

const HostDateTime* FM_DataVect_AtAsTime(const HostDataVect* self, uint32_t position,
                                         HostExceptionRecord* err) {
    return AtAs(self, position, err, static_cast<const HostDateTime*>(nullptr),
                [&](const HostData& d) { return FM_Data_GetAsTime(&d, err); });
}

const HostDateTime* FM_DataVect_AtAsTimeStamp(const HostDataVect* self, uint32_t position,
                                              HostExceptionRecord* err) {
    return AtAs(self, position, err, static_cast<const HostDateTime*>(nullptr),
                [&](const HostData& d) { return FM_Data_GetAsTimeStamp(&d, err); });
}

bool FM_DataVect_AtAsBoolean(const HostDataVect* self, uint32_t position, HostExceptionRecord* err) {
    // For a bad position the answer is false, which looks like a false element unless err is
    // checked.
    return AtAs(self, position, err, false, [&](const HostData& d) { return FM_Data_GetAsBoolean(&d, err); });
}

const HostBinaryData* FM_DataVect_AtAsBinaryData(const HostDataVect* self, uint32_t position,
                                                 HostExceptionRecord* err) {
    return AtAs(self, position, err, static_cast<const HostBinaryData*>(nullptr),
                [&](const HostData& d) { return FM_Data_GetBinaryData(&d, err); });
}

// err is not used; the list and every element it owns, popped ones included, go with DeleteObject.
void FM_DataVect_Delete(HostDataVect* self, HostExceptionRecord*) {
    DeleteObject(self);
}
