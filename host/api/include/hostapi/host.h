// The host API's C++ wrappers, namespace host: owning RAII classes (Text, Data, BinaryData, FixPt,
// DateTime, QuadChar, Locale, Color, CharacterStyle, DataVect) and non-owning views (TextRef,
// ConstTextRef, DataRef, ConstDataVectRef ...) of the objects the host hands over. Every method makes
// one FM_ call and checks its error record: code 1 throws host::OutOfMemory, code 2 host::HostError.
// The wrappers use nothing but the FM_ API, so they work the same over the agent's proxy.
//
//     int16_t Handler(int16_t id, const HostExprEnv* env, const HostDataVect* rawParms, HostData* rawResult)
//     {
//         host::ConstDataVectRef parms(rawParms);
//         auto name = parms.AtAsText(0).ToUTF8();
//         host::DataRef result(rawResult);
//         return result.SetAsText("Hello " + name, result.GetLocale());
//     }
#pragma once

#include "hostapi/host_base.h"
#include "hostapi/host_data.h"
#include "hostapi/host_text.h"
#include "hostapi/host_values.h"
