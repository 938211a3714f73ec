/*
 * Builds calculation values as host data objects held in DataValue handles, whose deleter calls
 * FM_Data_Delete. Text and decimal numbers both go through WithText, which sets the text in the
 * current locale with a chosen native type, so a number reaches the host as its decimal text with
 * the number native type. Require turns any status other than kHostStatusNoError into a
 * std::runtime_error that names the refused part. Containers are built as host::BinaryData:
 * streams first, then the file name, then the size if one is given, and the result is stored into
 * a fresh value.
 */
#include "exprenv/calc_values.h"

#include <stdexcept>
#include <string>

#include "objects/binary_data.h"
#include "objects/data.h"

namespace hostapi::calc {

namespace {

void Require(int16_t status, const char* what) {
    if (status != kHostStatusNoError)
        throw std::runtime_error(std::string("the host refused ") + what + " (status " +
                                 std::to_string(status) + ")");
}

DataValue WithText(host::ConstTextRef text, int32_t nativeType) {
    DataValue value = NewDataValue();
    Require(host::DataRef(value.get()).SetAsText(text, host::Locale(kLocaleCurrent), nativeType), "a text");
    return value;
}

} // namespace

DataValue TextValue(host::ConstTextRef text) {
    return WithText(text, kNativeText);
}

DataValue TextValue(std::string_view utf8) {
    return WithText(host::Text(utf8), kNativeText);
}

DataValue NumberValue(std::string_view decimal) {
    return WithText(host::Text(decimal), kNativeNumber);
}

DataValue NumberValue(host::ConstFixPtRef number) {
    DataValue value = NewDataValue();
    host::DataRef(value.get()).SetAsNumber(number);
    return value;
}

// Goes through the decimal text, so no floating-point conversion happens here: 42 becomes "42",
// and -7 becomes "-7".
DataValue NumberValue(int64_t number) {
    return NumberValue(std::string_view(std::to_string(number)));
}

DataValue EmbeddedContainer(std::vector<Stream> streams, std::string_view fileName, int16_t width,
                            int16_t height) {
    host::BinaryData binary;
    // Each stream's bytes are moved into the container, so the streams in the by-value vector are
    // left without their bytes.
    for (Stream& stream : streams)
        Require(objects::AddStream(*binary.get(), stream.type.value(), std::move(stream.bytes)), "a stream");
    Require(binary.AddFNAMData(host::Text(fileName)), "the file name");
    // The size is added only when both dimensions are positive; a zero or negative value in either
    // one skips it.
    if (width > 0 && height > 0)
        Require(binary.AddSIZEData(width, height), "the picture's size");
    DataValue value = NewDataValue();
    host::DataRef(value.get()).SetBinaryData(binary);
    return value;
}

DataValue ReferenceContainer(std::string_view referenceText) {
    // A reference is only its text with the binary native type, with no streams.
    return WithText(host::Text(referenceText), kNativeBinary);
}

} // namespace hostapi::calc

namespace hostapi {

DataValue NewDataValue() {
    host::Data data;
    // The deleter fills its own error record, so deleting a value never writes to a caller's
    // record.
    return DataValue(data.release(), [](HostData* d) {
        HostExceptionRecord err{kHostErrorVersion, kHostErrorNone};
        FM_Data_Delete(d, &err);
    });
}

// The library's own data objects copy whole: value, native type and locale.
void CopyDataValue(const HostData* source, HostData* destination) {
    // Null on either side throws host::HostError; copying a value onto itself is skipped.
    if (source == nullptr || destination == nullptr)
        throw host::HostError();
    if (source != destination)
        *destination = *source;
}

} // namespace hostapi
