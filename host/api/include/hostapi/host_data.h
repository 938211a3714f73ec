// C++ wrappers of the host's BinaryData (container streams), Data (one value) and DataVect (the
// parameter list). See host_values.h for the view and owner pattern. The objects that Data and DataVect
// accessors answer belong to the data: they are views, valid until the data changes or goes.
#pragma once

#include "base/large_buffer.h"
#include "base/unique_fd.h"
#include "hostapi/host_extensions.h"
#include "hostapi/host_text.h"
#include "hostapi/status.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace host {

class ConstBinaryDataRef : public detail::Handle<HostBinaryData> {
public:
    explicit ConstBinaryDataRef(const HostBinaryData* p) : Handle(p) {}

    int32_t GetCount() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_BinaryData_GetCount(p_, e); });
    }
    // The index of the stream of that type, or -1.
    int32_t GetIndex(ConstQuadCharRef type) const {
        return detail::Call(
            [&](HostExceptionRecord* e) { return FM_BinaryData_GetIndex(p_, type.get(), e); });
    }
    uint32_t GetTotalSize() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_BinaryData_GetTotalSize(p_, e); });
    }
    void GetType(int32_t index, QuadCharRef type) const {
        detail::Call([&](HostExceptionRecord* e) { FM_BinaryData_GetType(p_, index, type.get(), e); });
    }
    // The type of the stream at index as its 32-bit code.
    uint32_t GetTypeCode(int32_t index) const {
        QuadChar type;
        GetType(index, type);
        return type.AsUInt32();
    }
    uint32_t GetSize(int32_t index) const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_BinaryData_GetSize(p_, index, e); });
    }
    // Answers the host's status: kHostStatusOutOfRange when the range exceeds the stream.
    int16_t GetData(int32_t index, uint32_t offset, uint32_t amount, void* buffer) const {
        return detail::Call([&](HostExceptionRecord* e) {
            return FM_BinaryData_GetData(p_, index, offset, amount, buffer, e);
        });
    }
    // All bytes of the stream at index; throws HostError when the host cannot give them.
    std::vector<uint8_t> GetBytes(int32_t index) const {
        std::vector<uint8_t> bytes(GetSize(index));
        if (!bytes.empty() &&
            GetData(index, 0, static_cast<uint32_t>(bytes.size()), bytes.data()) != kHostStatusNoError) {
            throw HostError();
        }
        return bytes;
    }
    // The "FNAM" stream as a text; kHostStatusMissing without one.
    int16_t GetFNAMData(TextRef fileName) const {
        return detail::Call(
            [&](HostExceptionRecord* e) { return FM_BinaryData_GetFNAMData(p_, fileName.get(), e); });
    }
    // The "SIZE" stream; kHostStatusMissing without one.
    int16_t GetSIZEData(int16_t& width, int16_t& height) const {
        return detail::Call(
            [&](HostExceptionRecord* e) { return FM_BinaryData_GetSIZEData(p_, &width, &height, e); });
    }
    bool IsEqual(ConstBinaryDataRef other) const {
        return detail::Call(
            [&](HostExceptionRecord* e) { return FM_BinaryData_operatorEQ(p_, other.get(), e); });
    }
    bool IsNotEqual(ConstBinaryDataRef other) const {
        return detail::Call(
            [&](HostExceptionRecord* e) { return FM_BinaryData_operatorNE(p_, other.get(), e); });
    }
};

class BinaryDataRef : public ConstBinaryDataRef {
public:
    explicit BinaryDataRef(HostBinaryData* p) : ConstBinaryDataRef(p) {}
    HostBinaryData* get() const { return p_; }

    // Appends a stream; answers kHostStatusNotUnique when one of that type is present and
    // kHostStatusOutOfRange for more than 2 GiB.
    int16_t Add(ConstQuadCharRef type, uint32_t amount, const void* buffer) const {
        return detail::Call(
            [&](HostExceptionRecord* e) { return FM_BinaryData_Add(p_, type.get(), amount, buffer, e); });
    }
    int16_t Add(ConstQuadCharRef type, const std::vector<uint8_t>& bytes) const {
        if (bytes.size() > 0xFFFFFFFFu) {
            return kHostStatusOutOfRange;
        }
        return Add(type, static_cast<uint32_t>(bytes.size()), bytes.data());
    }
    // Appends a stream of the first `amount` bytes of the buffer as Add does, handing a mapped buffer
    // over to the host instead of having it copied (the buffer is then left empty); the host answers
    // as Add, and kHostStatusInvalid is the answer for an amount beyond the buffer. A buffer on the heap,
    // or one the host refuses, stays the caller's.
    int16_t AddHandingOver(ConstQuadCharRef type, vell::LargeBuffer& bytes, uint32_t amount) const {
        if (amount > bytes.size()) {
            return kHostStatusInvalid;
        }
        if (!bytes.IsMapped()) {
            return Add(type, amount, bytes.data());
        }
        const size_t blockSize = bytes.size();
        void* block = bytes.ReleaseMapped();
        HostExceptionRecord err{kHostErrorVersion, kHostErrorNone};
        const int16_t status =
            VellHost_BinaryData_AddMappedBlock(p_, type.get(), amount, block, blockSize, &err);
        if (status != 0 || err.code != kHostErrorNone) {
            bytes = vell::LargeBuffer::AdoptMapped(block, blockSize);
        }
        Check(err);
        return status;
    }
    // Appends a stream of the first `amount` bytes of a sealed memory file, handing over its read-only
    // mapped pages and its descriptor (VellHost_BinaryData_AddSealedBlock): the host keeps the file, and
    // through the agent link the file itself crosses. Answers as Add; what the host refuses stays the
    // caller's.
    int16_t AddSealedHandingOver(ConstQuadCharRef type, vell::LargeBuffer& pages, vell::UniqueFd& file,
                                 uint32_t amount) const {
        if (amount > pages.size() || !pages.IsMapped() || !file.Valid()) {
            return kHostStatusInvalid;
        }
        const size_t blockSize = pages.size();
        void* block = pages.ReleaseMapped();
        HostExceptionRecord err{kHostErrorVersion, kHostErrorNone};
        const int16_t status =
            VellHost_BinaryData_AddSealedBlock(p_, type.get(), amount, block, blockSize, file.Get(), &err);
        if (status != 0 || err.code != kHostErrorNone) {
            pages = vell::LargeBuffer::AdoptMapped(block, blockSize);
        } else {
            (void)file.Release();
        }
        Check(err);
        return status;
    }
    bool Remove(ConstQuadCharRef type) const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_BinaryData_Remove(p_, type.get(), e); });
    }
    void RemoveAll() const {
        detail::Call([&](HostExceptionRecord* e) { FM_BinaryData_RemoveAll(p_, e); });
    }
    int16_t AddFNAMData(ConstTextRef fileName) const {
        return detail::Call(
            [&](HostExceptionRecord* e) { return FM_BinaryData_AddFNAMData(p_, fileName.get(), e); });
    }
    int16_t AddSIZEData(int16_t width, int16_t height) const {
        return detail::Call(
            [&](HostExceptionRecord* e) { return FM_BinaryData_AddSIZEData(p_, width, height, e); });
    }
    void Assign(ConstBinaryDataRef other) const {
        detail::Call([&](HostExceptionRecord* e) { return FM_BinaryData_operatorAS(p_, other.get(), e); });
    }
};

class BinaryData : public detail::Owned<BinaryDataRef, HostBinaryData, FM_BinaryData_Delete> {
public:
    BinaryData()
        : Owned(detail::CallForObject([](HostExceptionRecord* e) { return FM_BinaryData_Constructor1(e); })) {
    }
    explicit BinaryData(ConstBinaryDataRef other)
        : Owned(detail::CallForObject(
              [&](HostExceptionRecord* e) { return FM_BinaryData_Constructor2(other.get(), e); })) {}

    // A new binary data holding a copy of other (the owners themselves are move-only).
    static BinaryData CopyOf(ConstBinaryDataRef other) { return BinaryData(other); }
};

class ConstDataRef : public detail::Handle<HostData> {
public:
    explicit ConstDataRef(const HostData* p) : Handle(p) {}

    bool IsEmpty() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_Data_IsEmpty(p_, e); });
    }
    bool IsValid() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_Data_IsValid(p_, e); });
    }
    bool IsFindRequest() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_Data_IsFindRequest(p_, e); });
    }
    // HostNativeType
    int32_t GetNativeType() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_Data_GetNativeType(p_, e); });
    }
    ConstTextRef GetAsText() const {
        return ConstTextRef(
            detail::CallForObject([&](HostExceptionRecord* e) { return FM_Data_GetAsText(p_, e); }));
    }
    ConstFixPtRef GetAsNumber() const {
        return ConstFixPtRef(
            detail::CallForObject([&](HostExceptionRecord* e) { return FM_Data_GetAsNumber(p_, e); }));
    }
    ConstDateTimeRef GetAsDate() const {
        return ConstDateTimeRef(
            detail::CallForObject([&](HostExceptionRecord* e) { return FM_Data_GetAsDate(p_, e); }));
    }
    ConstDateTimeRef GetAsTime() const {
        return ConstDateTimeRef(
            detail::CallForObject([&](HostExceptionRecord* e) { return FM_Data_GetAsTime(p_, e); }));
    }
    ConstDateTimeRef GetAsTimeStamp() const {
        return ConstDateTimeRef(
            detail::CallForObject([&](HostExceptionRecord* e) { return FM_Data_GetAsTimeStamp(p_, e); }));
    }
    bool GetAsBoolean() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_Data_GetAsBoolean(p_, e); });
    }
    ConstBinaryDataRef GetBinaryData() const {
        return ConstBinaryDataRef(
            detail::CallForObject([&](HostExceptionRecord* e) { return FM_Data_GetBinaryData(p_, e); }));
    }
    ConstLocaleRef GetLocale() const {
        return ConstLocaleRef(
            detail::CallForObject([&](HostExceptionRecord* e) { return FM_Data_GetLocale(p_, e); }));
    }
    uint16_t GetFontID(ConstTextRef fontName, int16_t fontScript, const HostExprEnv* env) const {
        return detail::Call([&](HostExceptionRecord* e) {
            return FM_Data_GetFontID(p_, fontName.get(), fontScript, env, e);
        });
    }
    bool GetFontInfo(uint16_t font, TextRef fontName, const HostExprEnv* env, int32_t& fontScript) const {
        return detail::Call([&](HostExceptionRecord* e) {
            return FM_Data_GetFontInfo(p_, font, fontName.get(), env, &fontScript, e);
        });
    }
};

class DataRef : public ConstDataRef {
public:
    explicit DataRef(HostData* p) : ConstDataRef(p) {}
    HostData* get() const { return p_; }

    void Clear(int32_t newNativeType = kNativeInvalid) const {
        detail::Call([&](HostExceptionRecord* e) { FM_Data_Clear(p_, newNativeType, e); });
    }
    void ConvertData(int32_t nativeType) const {
        detail::Call([&](HostExceptionRecord* e) { FM_Data_ConvertData(p_, nativeType, e); });
    }
    // Answers the host's status (kHostStatusInvalid when a date or time was asked for and the text is
    // none). With kNativeBinary the data becomes a container stored by reference.
    int16_t SetAsText(ConstTextRef text, ConstLocaleRef locale, int32_t nativeType = kNativeText) const {
        return detail::Call([&](HostExceptionRecord* e) {
            return FM_Data_SetAsText(p_, text.get(), locale.get(), nativeType, e);
        });
    }
    int16_t SetAsText(std::string_view utf8, ConstLocaleRef locale, int32_t nativeType = kNativeText) const {
        const Text text(utf8);
        return SetAsText(text, locale, nativeType);
    }
    void SetAsNumber(ConstFixPtRef number, int32_t nativeType = kNativeNumber) const {
        detail::Call([&](HostExceptionRecord* e) { FM_Data_SetAsNumber(p_, number.get(), nativeType, e); });
    }
    void SetAsDate(ConstDateTimeRef date, int32_t nativeType = kNativeDate) const {
        detail::Call([&](HostExceptionRecord* e) { FM_Data_SetAsDate(p_, date.get(), nativeType, e); });
    }
    void SetAsTime(ConstDateTimeRef time, int32_t nativeType = kNativeTime) const {
        detail::Call([&](HostExceptionRecord* e) { FM_Data_SetAsTime(p_, time.get(), nativeType, e); });
    }
    void SetAsTimeStamp(ConstDateTimeRef timeStamp, int32_t nativeType = kNativeTimeStamp) const {
        detail::Call(
            [&](HostExceptionRecord* e) { FM_Data_SetAsTimeStamp(p_, timeStamp.get(), nativeType, e); });
    }
    // dateTimeType: HostDateTimeType
    void SetDateTime(ConstDateTimeRef value, int32_t dateTimeType, int32_t nativeType) const {
        detail::Call([&](HostExceptionRecord* e) {
            FM_Data_SetDateTime(p_, value.get(), dateTimeType, nativeType, e);
        });
    }
    void SetBinaryData(ConstBinaryDataRef binary, bool forceBinaryNativeType = true) const {
        detail::Call([&](HostExceptionRecord* e) {
            FM_Data_SetBinaryData(p_, binary.get(), forceBinaryNativeType, e);
        });
    }
};

class Data : public detail::Owned<DataRef, HostData, FM_Data_Delete> {
public:
    Data() : Owned(detail::CallForObject([](HostExceptionRecord* e) { return FM_Data_Constructor1(e); })) {}
};

class ConstDataVectRef : public detail::Handle<HostDataVect> {
public:
    explicit ConstDataVectRef(const HostDataVect* p) : Handle(p) {}

    uint32_t Size() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_DataVect_Size(p_, e); });
    }
    bool IsEmpty() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_DataVect_IsEmpty(p_, e); });
    }
    // The accessors throw HostError for a position out of range.
    ConstDataRef At(uint32_t position) const {
        return ConstDataRef(
            detail::CallForObject([&](HostExceptionRecord* e) { return FM_DataVect_At(p_, position, e); }));
    }
    ConstTextRef AtAsText(uint32_t position) const {
        return ConstTextRef(detail::CallForObject(
            [&](HostExceptionRecord* e) { return FM_DataVect_AtAsText(p_, position, e); }));
    }
    ConstFixPtRef AtAsNumber(uint32_t position) const {
        return ConstFixPtRef(detail::CallForObject(
            [&](HostExceptionRecord* e) { return FM_DataVect_AtAsNumber(p_, position, e); }));
    }
    ConstDateTimeRef AtAsDate(uint32_t position) const {
        return ConstDateTimeRef(detail::CallForObject(
            [&](HostExceptionRecord* e) { return FM_DataVect_AtAsDate(p_, position, e); }));
    }
    ConstDateTimeRef AtAsTime(uint32_t position) const {
        return ConstDateTimeRef(detail::CallForObject(
            [&](HostExceptionRecord* e) { return FM_DataVect_AtAsTime(p_, position, e); }));
    }
    ConstDateTimeRef AtAsTimeStamp(uint32_t position) const {
        return ConstDateTimeRef(detail::CallForObject(
            [&](HostExceptionRecord* e) { return FM_DataVect_AtAsTimeStamp(p_, position, e); }));
    }
    bool AtAsBoolean(uint32_t position) const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_DataVect_AtAsBoolean(p_, position, e); });
    }
    ConstBinaryDataRef AtAsBinaryData(uint32_t position) const {
        return ConstBinaryDataRef(detail::CallForObject(
            [&](HostExceptionRecord* e) { return FM_DataVect_AtAsBinaryData(p_, position, e); }));
    }
};

class DataVectRef : public ConstDataVectRef {
public:
    explicit DataVectRef(HostDataVect* p) : ConstDataVectRef(p) {}
    HostDataVect* get() const { return p_; }

    void Clear() const {
        detail::Call([&](HostExceptionRecord* e) { FM_DataVect_Clear(p_, e); });
    }
    // Appends a copy of the data.
    void PushBack(ConstDataRef data) const {
        detail::Call([&](HostExceptionRecord* e) { FM_DataVect_PushBack(p_, data.get(), e); });
    }
    // Takes the last element off; it stays owned by the list until the list is cleared or deleted.
    DataRef PopBack() const {
        return DataRef(
            detail::CallForObject([&](HostExceptionRecord* e) { return FM_DataVect_PopBack(p_, e); }));
    }
};

class DataVect : public detail::Owned<DataVectRef, HostDataVect, FM_DataVect_Delete> {
public:
    DataVect()
        : Owned(detail::CallForObject([](HostExceptionRecord* e) { return FM_DataVect_Constructor1(e); })) {}
};

} // namespace host
