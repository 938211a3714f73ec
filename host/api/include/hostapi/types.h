// Types of the host's plug-in API: the opaque host classes, the error record every operation fills,
// the handler signature of external functions and script steps, and the call record that the host
// passes to the plug-in's entry point.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#include <cstddef>
#endif

#if defined(_WIN32) && defined(vellhostapi_EXPORTS)
#define HOSTAPI_EXPORT __declspec(dllexport)
#elif defined(_WIN32) && defined(VELL_HOST_API_PROXY) // the Windows agent defines the API itself
#define HOSTAPI_EXPORT
#elif defined(_WIN32)
#define HOSTAPI_EXPORT __declspec(dllimport)
#else
#define HOSTAPI_EXPORT __attribute__((visibility("default")))
#endif

// Marks a plug-in's entry point FMExternCallProc, the one name its library offers the host.
#if defined(_WIN32)
#define HOSTAPI_PLUGIN_ENTRY __declspec(dllexport)
#else
#define HOSTAPI_PLUGIN_ENTRY __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// The host's classes. Objects are made by a Constructor operation and released by Delete.
typedef struct HostText HostText;
typedef struct HostData HostData;
typedef struct HostDataVect HostDataVect;
typedef struct HostBinaryData HostBinaryData;
typedef struct HostExprEnv HostExprEnv;
typedef struct HostFixPt HostFixPt;
typedef struct HostDateTime HostDateTime;
typedef struct HostQuadChar HostQuadChar;
typedef struct HostLocale HostLocale;
typedef struct HostCharacterStyle HostCharacterStyle;
typedef struct HostColor HostColor;

// The host's error record: version 1, and the code the host sets on failure (0 = no error).
typedef struct HostExceptionRecord {
    int32_t version;
    int32_t code;
} HostExceptionRecord;

enum {
    kHostErrorVersion = 1,
    kHostErrorNone = 0,
    kHostErrorOutOfMemory = 1,
    kHostErrorGeneral = 2,
};

// A registered external function or script step: (function id, environment, parameters, result)
// answering a 16-bit host error code.
typedef int16_t (*ExternalFunctionHandler)(int16_t functionId, const HostExprEnv* env,
                                           const HostDataVect* parms, HostData* result);

// The host's call-backs offered in the call record.
typedef int16_t (*StartScriptCallback)(const HostText* fileName, const HostText* scriptName, uint8_t control,
                                       const HostData* parameter);
typedef int16_t (*CurrentEnvCallback)(HostExprEnv* env);

// Request codes of the entry point.
enum HostRequest {
    kHostRequestInit = 0,
    kHostRequestIdle = 1,
    kHostRequestShutdown = 4,
    kHostRequestDoAppPreferences = 5,
    kHostRequestGetString = 7,
};

// Native types of a data object.
enum HostNativeType {
    kNativeInvalid = 0,
    kNativeText = 1,
    kNativeNumber = 2,
    kNativeDate = 3,
    kNativeTime = 4,
    kNativeTimeStamp = 5,
    kNativeBinary = 6,
    kNativeBoolean = 7,
};

// Text encodings of Assign and GetBytes (the numbering that character-set names map to).
enum HostTextEncoding {
    kEncodingNative = 0,
    kEncodingUTF8 = 1,
    kEncodingASCII_DOS = 2,
    kEncodingASCII_Windows = 3,
    kEncodingASCII_Mac = 4,
    kEncodingISO_8859_1 = 5,
    kEncodingShiftJIS_Mac = 6,
    kEncodingShiftJIS_Win = 7,
    kEncodingKorean_Mac = 8,
    kEncodingKorean_Win = 9,
    kEncodingKorean_Johab = 10,
    kEncodingChineseTrad_Mac = 11,
    kEncodingChineseTrad_Win = 12,
    kEncodingChineseSimp_Mac = 13,
    kEncodingChineseSimp_Win = 14,
    kEncodingCyrillic_Mac = 15,
    kEncodingCyrillic_Win = 16,
    kEncodingISO_8859_5 = 17,
    kEncodingCentralEurope_Mac = 18,
    kEncodingEasternEurope_Win = 19,
    kEncodingISO_8859_2 = 20,
    kEncodingTurkish_Mac = 21,
    kEncodingTurkish_Win = 22,
    kEncodingISO_8859_3 = 23,
    kEncodingISO_8859_9 = 24,
    kEncodingBaltic_Win = 25,
    kEncodingISO_8859_4 = 26,
    kEncodingArabic_Mac = 27,
    kEncodingArabic_Win = 28,
    kEncodingISO_8859_6 = 29,
    kEncodingGreek_Mac = 30,
    kEncodingGreek_Win = 31,
    kEncodingISO_8859_7 = 32,
    kEncodingHebrew_Mac = 33,
    kEncodingHebrew_Win = 34,
    kEncodingISO_8859_8 = 35,
    kEncodingISO_8859_15 = 36,
};

// Locale types of Locale_Constructor1; the plug-in sets its text results in type 21.
enum HostLocaleType {
    kLocaleSystem = 0,
    kLocaleUnicodeRaw = 1,
    kLocaleUnicodeStandard = 2,
    kLocaleCatalog = 3,
    kLocaleCurrent = 21,
};

// Date-time kinds of Data_SetDateTime.
enum HostDateTimeType {
    kDateTimeDate = 1,
    kDateTimeTime = 2,
    kDateTimeTimeStamp = 3,
};

// The host's call record, as the 64-bit host lays it out: packed, the plug-in reads and writes only the
// named fields. The bytes in between belong to the host.
#pragma pack(push, 1)
typedef struct ExternCallRecord {
    int16_t apiVersion;                      // 0: the host's plug-in API version
    uint8_t hostReserved1[13];               // 2
    uint8_t request;                         // 15: HostRequest
    uint8_t hostReserved2;                   // 16
    uint8_t byteParam;                       // 17: Idle level; GetString id
    uint64_t pointerParam;                   // 18: Init: host version text (UTF-16, terminated) or 0
    uint32_t sizeParam;                      // 26: GetString: buffer size in UTF-16 units
    uint8_t hostReserved3[4];                // 30
    uint64_t pluginBundle;                   // 34: the bundle folder (UTF-8 path; Windows: module handle)
    int64_t result;                          // 42: Init answer; GetString: buffer address
    uint8_t hostReserved4[8];                // 50
    StartScriptCallback startScriptCallback; // 58
    CurrentEnvCallback currentEnvCallback;   // 66
} ExternCallRecord;
#pragma pack(pop)

typedef void (*ExternCallProc)(ExternCallRecord* record);

#ifdef __cplusplus
} // extern "C"

static_assert(sizeof(HostExceptionRecord) == 8);
#if UINTPTR_MAX == UINT64_MAX // the call record's layout is that of the 64-bit host
static_assert(offsetof(ExternCallRecord, apiVersion) == 0);
static_assert(offsetof(ExternCallRecord, request) == 15);
static_assert(offsetof(ExternCallRecord, byteParam) == 17);
static_assert(offsetof(ExternCallRecord, pointerParam) == 18);
static_assert(offsetof(ExternCallRecord, sizeParam) == 26);
static_assert(offsetof(ExternCallRecord, pluginBundle) == 34);
static_assert(offsetof(ExternCallRecord, result) == 42);
static_assert(offsetof(ExternCallRecord, startScriptCallback) == 58);
static_assert(offsetof(ExternCallRecord, currentEnvCallback) == 66);
static_assert(sizeof(ExternCallRecord) == 74);
#endif
#endif
