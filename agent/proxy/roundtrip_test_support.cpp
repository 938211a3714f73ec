/*
 * Supports the proxy round-trip tests: it builds sample host objects through the host library
 * directly, describes them as text so a served object can be compared with its proxied twin, and
 * routes the agent's host-API requests to the fixture's channel. Every sample is made with FM_
 * operations and a scratch error record and released by the DeleteSample specialisation of its
 * class. SetUp makes an idle call into the plug-in entry point, forgets earlier handed-out objects
 * and installs the channel; TearDown runs the registered cleanups first, then forgets the objects
 * and removes the channel.
 */
#include "agent/proxy/roundtrip_test_support.h"

#include "agent/proxy/host_api_channel.h"
#include "core/mouse/mouse_position.h"
#include "plugin/plugin_entry.h"

#include <cstdio>

namespace vell::agentlink {

namespace {
// HostApiChannel dereferences it as it stands, so proxy calls belong between SetUp, which sets it,
// and TearDown, which resets it to null.
IRequestChannel* gChannel = nullptr;
} // namespace

IRequestChannel& HostApiChannel() {
    return *gChannel;
}

} // namespace vell::agentlink

namespace vell::proxytest {
namespace {

// A scratch record for the calls that make and describe samples.
HostExceptionRecord* Scratch() {
    // One record per thread, reset to success on each call and never read back; several Scratch()
    // calls in one expression share it.
    static thread_local HostExceptionRecord record;
    record = {kHostErrorVersion, kHostErrorNone};
    return &record;
}

HostText* MakeText(const char* utf8) {
    // The caller owns the text and deletes it; the bytes are assigned as UTF-8.
    HostText* text = FM_Text_Constructor1(Scratch());
    FM_Text_Assign(text, utf8, kEncodingUTF8, Scratch());
    return text;
}

HostColor* MakeColor(int variant) {
    switch (variant) {
    case 0:
        return FM_Color_Constructor2(10, 20, 30, 255, Scratch());
    case 1:
        return FM_Color_Constructor2(200, 100, 50, 128, Scratch());
    default:
        return FM_Color_Constructor2(0, 0, 0, 0, Scratch());
    }
}

HostCharacterStyle* MakeStyle(int variant) {
    if (variant >= 2)
        return FM_CharacterStyle_Constructor1(Scratch());
    // The colour is deleted as soon as the style is built, and DescribeStyle later reads a colour
    // back from the style. Variants 2 and up get a default-constructed style with no colour step.
    HostColor* color = MakeColor(variant);
    HostCharacterStyle* style = variant == 0 ? FM_CharacterStyle_Constructor2(3, 1, 12, color, Scratch())
                                             : FM_CharacterStyle_Constructor2(5, 2, 24, color, Scratch());
    FM_Color_Delete(color, Scratch());
    return style;
}

HostDateTime* MakeDateTime(int variant) {
    HostDateTime* date = FM_DateTime_Constructor1(Scratch());
    // Variant 0 is 3/14/2024 15:09:26.535897 and variant 1 the last second of 1999; any other
    // variant sets only the date 2/29/2000 and keeps the constructed time.
    switch (variant) {
    case 0:
        FM_DateTime_SetNormalizedDate1(date, 3, 14, 2024, Scratch());
        FM_DateTime_SetNormalizedTime1(date, 15, 9, 26, 535897, Scratch());
        break;
    case 1:
        FM_DateTime_SetNormalizedDate1(date, 12, 31, 1999, Scratch());
        FM_DateTime_SetNormalizedTime1(date, 23, 59, 59, 0, Scratch());
        break;
    default:
        FM_DateTime_SetNormalizedDate1(date, 2, 29, 2000, Scratch());
        break;
    }
    return date;
}

HostBinaryData* MakeBinaryData(int variant) {
    HostBinaryData* data = FM_BinaryData_Constructor1(Scratch());
    // Variant 0 starts with an 8-byte JPEG stream, then adds a file name and a 640 by 480 size;
    // reading 3 bytes from offset 2 of that stream gives 0xFF, 0xE0, 0x00, as a test expects.
    // Variant 1 holds one 4-byte PNG stream; others stay empty.
    if (variant == 0) {
        const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46};
        HostQuadChar* type = FM_QuadChar_Constructor2('J', 'P', 'E', 'G', Scratch());
        FM_BinaryData_Add(data, type, sizeof jpeg, jpeg, Scratch());
        FM_QuadChar_Delete(type, Scratch());
        HostText* name = MakeText("file:/photos/a.jpg");
        FM_BinaryData_AddFNAMData(data, name, Scratch());
        FM_Text_Delete(name, Scratch());
        FM_BinaryData_AddSIZEData(data, 640, 480, Scratch());
    } else if (variant == 1) {
        const uint8_t png[] = {0x89, 'P', 'N', 'G'};
        HostQuadChar* type = FM_QuadChar_Constructor2('P', 'N', 'G', 'f', Scratch());
        FM_BinaryData_Add(data, type, sizeof png, png, Scratch());
        FM_QuadChar_Delete(type, Scratch());
    }
    return data;
}

HostData* MakeData(int variant) {
    HostData* data = FM_Data_Constructor1(Scratch());
    HostLocale* locale = FM_Locale_Constructor1(kLocaleCurrent, Scratch());
    // Variant 3 wraps binary sample 0; other variants pick by variant % 3 a text with its native
    // type, so variant 4 is the number 42.5 again. The current locale is made and deleted on every
    // call.
    if (variant == 3) {
        HostBinaryData* binary = MakeBinaryData(0);
        FM_Data_SetBinaryData(data, binary, true, Scratch());
        FM_BinaryData_Delete(binary, Scratch());
    } else {
        const char* texts[] = {"Hello", "42.5", "3/14/2024 3:09:26 PM"};
        const int32_t types[] = {kNativeText, kNativeNumber, kNativeTimeStamp};
        HostText* text = MakeText(texts[variant % 3]);
        FM_Data_SetAsText(data, text, locale, types[variant % 3], Scratch());
        FM_Text_Delete(text, Scratch());
    }
    FM_Locale_Delete(locale, Scratch());
    return data;
}

HostDataVect* MakeDataVect(int variant) {
    HostDataVect* vector = FM_DataVect_Constructor1(Scratch());
    // Variant 0 gives four entries, data variants 0 to 3 (text, number, timestamp, binary);
    // variant 1 one text entry; others none. Each entry is deleted right after PushBack.
    const int entries = variant == 0 ? 4 : variant == 1 ? 1 : 0;
    for (int i = 0; i < entries; ++i) {
        HostData* entry = MakeData(i);
        FM_DataVect_PushBack(vector, entry, Scratch());
        FM_Data_Delete(entry, Scratch());
    }
    return vector;
}

HostFixPt* MakeFixPt(int variant) {
    HostFixPt* number = FM_FixPt_Constructor1(0, 4, Scratch());
    // Picked by variant % 3, so variant 3 is 12.5 again.
    const double values[] = {12.5, 4, -7.25};
    FM_FixPt_AssignDouble(number, values[variant % 3], Scratch());
    return number;
}

template <typename T>
std::string Number(T value) {
    // The trailing space keeps neighbouring numbers apart: 1 then 23 reads "1 23 ", not "123".
    return std::to_string(value) + " ";
}

// Font, face and size, then the four enable flags, then the style's colour.
std::string DescribeStyle(const HostCharacterStyle* style) {
    uint16_t font = 0, face = 0, size = 0;
    FM_CharacterStyle_GetFontInformation(style, &font, &face, &size, Scratch());
    std::string text = Number(font) + Number(face) + Number(size);
    text += Number(FM_CharacterStyle_IsFontEnabled(style, Scratch()));
    text += Number(FM_CharacterStyle_IsAnyFaceEnabled(style, Scratch()));
    text += Number(FM_CharacterStyle_IsSizeEnabled(style, Scratch()));
    text += Number(FM_CharacterStyle_IsColorEnabled(style, Scratch()));
    return text + Describe(FM_CharacterStyle_GetColor(style, Scratch()));
}

} // namespace

template <>
HostText* MakeSample<HostText>(int variant) {
    // Named variants come first; variant 0 is the 18-character "Hello World, hello" with style 0
    // on its first five characters, and the default variant holds an é as two UTF-8 bytes.
    switch (variant) {
    case kCalculationText:
        return MakeText("1 + 2 & \"x\"");
    case kDateText:
        return MakeText("3/14/2024");
    case kFontNameText:
        return MakeText("Helvetica");
    case kFileNameText:
        return MakeText("file:/tmp/b.txt");
    case 0: {
        HostText* text = MakeText("Hello World, hello");
        HostCharacterStyle* style = MakeStyle(0);
        FM_Text_SetStyle(text, style, 0, 5, Scratch());
        FM_CharacterStyle_Delete(style, Scratch());
        return text;
    }
    case 1:
        return MakeText("World");
    default:
        return MakeText("h\xC3\xA9llo");
    }
}

template <>
HostData* MakeSample<HostData>(int variant) {
    return MakeData(variant);
}

template <>
HostDataVect* MakeSample<HostDataVect>(int variant) {
    return MakeDataVect(variant);
}

template <>
HostBinaryData* MakeSample<HostBinaryData>(int variant) {
    return MakeBinaryData(variant);
}

template <>
HostDateTime* MakeSample<HostDateTime>(int variant) {
    return MakeDateTime(variant);
}

template <>
HostExprEnv* MakeSample<HostExprEnv>(int) {
    return FM_ExprEnv_Constructor1(Scratch());
}

template <>
HostQuadChar* MakeSample<HostQuadChar>(int variant) {
    switch (variant) {
    case 0:
        return FM_QuadChar_Constructor2('T', 'E', 'S', 'T', Scratch());
    case 1:
    // kStreamType shares the JPEG type with variant 1.
    case kStreamType:
        return FM_QuadChar_Constructor2('J', 'P', 'E', 'G', Scratch());
    default:
        return FM_QuadChar_Constructor2('S', 'I', 'Z', 'E', Scratch());
    }
}

template <>
HostLocale* MakeSample<HostLocale>(int variant) {
    const int32_t types[] = {kLocaleCurrent, kLocaleSystem, kLocaleUnicodeRaw};
    // variant % 3 picks kLocaleCurrent, kLocaleSystem or kLocaleUnicodeRaw.
    return FM_Locale_Constructor1(types[variant % 3], Scratch());
}

template <>
HostColor* MakeSample<HostColor>(int variant) {
    return MakeColor(variant);
}

template <>
HostCharacterStyle* MakeSample<HostCharacterStyle>(int variant) {
    return MakeStyle(variant);
}

template <>
HostFixPt* MakeSample<HostFixPt>(int variant) {
    return MakeFixPt(variant);
}

// Generates one DeleteSample specialisation per class by pasting the name into Host##Class and
// FM_##Class##_Delete; the list below covers the same eleven classes as the MakeSample
// specialisations.
#define VELL_DELETE_SAMPLE(Class)                                                                            \
    template <>                                                                                              \
    void DeleteSample<Host##Class>(Host##Class * object) {                                                   \
        FM_##Class##_Delete(object, Scratch());                                                              \
    }
VELL_DELETE_SAMPLE(Text)
VELL_DELETE_SAMPLE(Data)
VELL_DELETE_SAMPLE(DataVect)
VELL_DELETE_SAMPLE(BinaryData)
VELL_DELETE_SAMPLE(DateTime)
VELL_DELETE_SAMPLE(ExprEnv)
VELL_DELETE_SAMPLE(QuadChar)
VELL_DELETE_SAMPLE(Locale)
VELL_DELETE_SAMPLE(Color)
VELL_DELETE_SAMPLE(CharacterStyle)
VELL_DELETE_SAMPLE(FixPt)
#undef VELL_DELETE_SAMPLE

std::string Describe(const HostText* object) {
    const uint32_t size = FM_Text_GetSize(object, Scratch());
    // The size counts UTF-16 units, so the string holds 2 × size bytes: the 18 units of text
    // sample 0 take 36 bytes. The raw units go into the description, making comparisons
    // byte-exact.
    std::string units(size * 2, '\0');
    FM_Text_GetUnicode(object, reinterpret_cast<uint16_t*>(units.data()), 0, size, Scratch());
    std::string text = "text " + Number(size) + units + " ";
    HostCharacterStyle* style = FM_CharacterStyle_Constructor1(Scratch());
    // One style per position, then the default style, so a style difference anywhere in the text
    // shows.
    for (uint32_t position = 0; position < size; ++position) {
        FM_Text_GetStyle(object, style, position, Scratch());
        text += "[" + DescribeStyle(style) + "]";
    }
    FM_Text_GetDefaultStyle(object, style, Scratch());
    text += "default [" + DescribeStyle(style) + "]";
    FM_CharacterStyle_Delete(style, Scratch());
    return text;
}

std::string Describe(const HostData* object) {
    std::string text = "data " + Number(FM_Data_GetNativeType(object, Scratch()));
    text += Number(FM_Data_IsEmpty(object, Scratch())) + Number(FM_Data_IsValid(object, Scratch()));
    text += Number(FM_Data_IsFindRequest(object, Scratch()));
    text += Describe(FM_Data_GetAsText(object, Scratch()));
    // Only binary data adds its streams; other native types end with their text form.
    if (FM_Data_GetNativeType(object, Scratch()) == kNativeBinary)
        text += Describe(FM_Data_GetBinaryData(object, Scratch()));
    return text;
}

std::string Describe(const HostDataVect* object) {
    const uint32_t size = FM_DataVect_Size(object, Scratch());
    std::string text = "vector " + Number(size);
    for (uint32_t i = 0; i < size; ++i)
        text += "{" + Describe(FM_DataVect_At(object, i, Scratch())) + "}";
    return text;
}

std::string Describe(const HostBinaryData* object) {
    if (object == nullptr)
        return "no binary data";
    const int32_t count = FM_BinaryData_GetCount(object, Scratch());
    std::string text = "binary " + Number(count);
    HostQuadChar* type = FM_QuadChar_Constructor1(Scratch());
    // Each stream adds its type code, size and raw bytes, read whole from offset 0.
    for (int32_t i = 0; i < count; ++i) {
        FM_BinaryData_GetType(object, i, type, Scratch());
        const uint32_t size = FM_BinaryData_GetSize(object, i, Scratch());
        std::string bytes(size, '\0');
        FM_BinaryData_GetData(object, i, 0, size, bytes.data(), Scratch());
        text += Number(FM_QuadChar_GetMacType(type, Scratch())) + Number(size) + bytes + " ";
    }
    FM_QuadChar_Delete(type, Scratch());
    return text;
}

std::string Describe(const HostDateTime* object) {
    if (object == nullptr)
        return "no date";
    return "date " + Number(FM_DateTime_GetYear(object, Scratch())) +
           Number(FM_DateTime_GetMonth(object, Scratch())) + Number(FM_DateTime_GetDay(object, Scratch())) +
           Number(FM_DateTime_GetHour(object, Scratch())) + Number(FM_DateTime_GetMinute(object, Scratch())) +
           Number(FM_DateTime_GetSec(object, Scratch())) + Number(FM_DateTime_GetUSec(object, Scratch()));
}

std::string Describe(const HostExprEnv* object) {
    return "environment " + Number(FM_ExprEnv_SessionID(object, Scratch()));
}

std::string Describe(const HostQuadChar* object) {
    return "quad " + Number(FM_QuadChar_GetMacType(object, Scratch()));
}

std::string Describe(const HostLocale* object) {
    return object != nullptr ? "locale" : "no locale";
}

std::string Describe(const HostColor* object) {
    if (object == nullptr)
        return "no colour";
    return "colour " + Number(FM_Color_GetRed(object, Scratch())) +
           Number(FM_Color_GetGreen(object, Scratch())) + Number(FM_Color_GetBlue(object, Scratch())) +
           Number(FM_Color_GetAlpha(object, Scratch()));
}

std::string Describe(const HostCharacterStyle* object) {
    return "style " + DescribeStyle(object);
}

std::string Describe(const HostFixPt* object) {
    if (object == nullptr)
        return "no number";
    char value[64];
    // %.17g prints enough digits to tell any two doubles apart, so numbers differing in the last
    // bit describe differently.
    std::snprintf(value, sizeof value, "%.17g", FM_FixPt_AsFloat(object, Scratch()));
    return "number " + Number(FM_FixPt_GetPrecision(object, Scratch())) + value;
}

// A handler that ignores its arguments and answers 0.
int16_t TestHandler(int16_t, const HostExprEnv*, const HostDataVect*, HostData*) {
    return 0;
}

// Served form of the query: reports success in err and answers 46 without reading its other
// arguments; err must not be null.
int16_t Served_ExprEnvQueryWithSeparators(const HostExprEnv*, const HostText*, HostData*, uint16_t, uint16_t,
                                          HostExceptionRecord* err) {
    *err = {kHostErrorVersion, kHostErrorNone};
    return 46;
}

bool Served_AgentGetMouseUpPoints(Point* topLeft, Point* bottomRight) {
    // Both points must be non-null; they are passed on by reference.
    return GetMouseUpPoints(*topLeft, *bottomRight);
}

void UseHostApiChannel(agentlink::IRequestChannel* channel) {
    agentlink::gChannel = channel;
}

void HostApiRoundTrip::ExpectReadTheClockAfterwards(const Twin<HostDateTime>& twin) {
    // Served may read one day later than direct when midnight passes between the two reads; its
    // description must also differ from fixed sample 0.
    const int32_t direct = FM_DateTime_GetDaysSinceEpoch(twin.direct, Scratch());
    const int32_t served = FM_DateTime_GetDaysSinceEpoch(twin.served, Scratch());
    EXPECT_TRUE(served == direct || served == direct + 1) << direct << " then " << served;
    HostDateTime* sample = MakeSample<HostDateTime>(0);
    EXPECT_NE(Describe(twin.served), Describe(sample));
    DeleteSample(sample);
}

void HostApiRoundTrip::SetUp() {
    // Static, so the record outlives the call; each SetUp makes an idle request with API version
    // 57 through the plug-in entry point before resetting objects and installing the channel.
    static ExternCallRecord record{};
    record.apiVersion = 57;
    record.request = kHostRequestIdle;
    FMExternCallProc(&record);
    // Forgets objects handed out earlier; as a test shows, a handle from before the reset is
    // refused with kLinkBadArguments.
    agentlink::ResetHandedOutObjects();
    UseHostApiChannel(&channel);
}

void HostApiRoundTrip::TearDown() {
    // Cleanups run while the channel and the handed-out objects are still in place; clearing the
    // list keeps them from running again.
    for (auto& cleanup : cleanups_)
        cleanup();
    cleanups_.clear();
    agentlink::ResetHandedOutObjects();
    UseHostApiChannel(nullptr);
}

} // namespace vell::proxytest
