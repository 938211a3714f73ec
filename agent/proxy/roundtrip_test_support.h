// For the proxy's tests: the agent's proxy compiled into the namespace `proxied` beside the host library,
// a loopback channel from the proxy to the plug-in's demux, and twins of host objects: one object for
// the direct call of an operation and an equal one that the plug-in serves to the proxy's call.
#pragma once

#include "agent/proxy/host_api_proxy.h"
#include "agent/proxy/proxy_runtime.h"
#include "agentlink/messages/hostapi_messages.h"
#include "agentlink/messages/object_table.h"
#include "core/shared/globals.h"
#include "hostapi/fm_api.h"
#include "testing/loopback_channel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "agent/proxy/hostapi_proxied.h"

namespace vell { // beside Point, where argument-dependent lookup finds it

inline bool operator==(const Point& a, const Point& b) {
    return a.v == b.v && a.h == b.h;
}

} // namespace vell

namespace vell::proxytest {

using agentlink::AgentObjectHandle;
using agentlink::AgentObjectKind;
using proxy::AsHostObject;
using proxy::FreeHandle;
using proxy::HandleOf;

// Sample variants for particular parameters (the others are 0, 1, 2 in the order of the parameters).
enum SampleVariant {
    kCalculationText = 10, // a calculation
    kDateText,             // a date
    kFontNameText,         // a font's name
    kFileNameText,         // a file reference
    kStreamType,           // the type of a stream that binary data sample 0 holds
};

template <typename T>
struct KindOf;
#define VELL_KIND_OF(Class, Kind)                                                                            \
    template <>                                                                                              \
    struct KindOf<Host##Class> {                                                                             \
        static constexpr AgentObjectKind value = agentlink::Kind;                                            \
    };
VELL_KIND_OF(BinaryData, kKindBinaryData)
VELL_KIND_OF(Data, kKindData)
VELL_KIND_OF(DataVect, kKindDataVect)
VELL_KIND_OF(DateTime, kKindDateTime)
VELL_KIND_OF(ExprEnv, kKindExprEnv)
VELL_KIND_OF(QuadChar, kKindQuadChar)
VELL_KIND_OF(CharacterStyle, kKindCharacterStyle)
VELL_KIND_OF(Color, kKindColor)
VELL_KIND_OF(FixPt, kKindFixPt)
VELL_KIND_OF(Text, kKindText)
VELL_KIND_OF(Locale, kKindLocale)
#undef VELL_KIND_OF

// An object for the direct call, its twin served to the proxy's call, and the agent's handle of the twin.
template <typename T>
struct Twin {
    T* direct;
    T* served;
    T* proxy;
    AgentObjectHandle token;
};

// A host object of class T made the way the sample variant says, and its description (what an operation
// can have changed about it).
template <typename T>
T* MakeSample(int variant);
template <typename T>
void DeleteSample(T* object);
std::string Describe(const HostText* object);
std::string Describe(const HostData* object);
std::string Describe(const HostDataVect* object);
std::string Describe(const HostBinaryData* object);
std::string Describe(const HostDateTime* object);
std::string Describe(const HostExprEnv* object);
std::string Describe(const HostQuadChar* object);
std::string Describe(const HostLocale* object);
std::string Describe(const HostColor* object);
std::string Describe(const HostCharacterStyle* object);
std::string Describe(const HostFixPt* object);

// A registration's handler (never called: registrations through the link carry none).
int16_t TestHandler(int16_t functionId, const HostExprEnv* env, const HostDataVect* parms, HostData* result);

// What the plug-in answers for the link's two senders, called directly.
int16_t Served_ExprEnvQueryWithSeparators(const HostExprEnv* self, const HostText* expression,
                                          HostData* result, uint16_t colSep, uint16_t rowSep,
                                          HostExceptionRecord* err);
bool Served_AgentGetMouseUpPoints(Point* topLeft, Point* bottomRight);

// The proxy's channel for the test's duration.
void UseHostApiChannel(agentlink::IRequestChannel* channel);

class HostApiRoundTrip : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Twins that the test releases; the proxy's twin is handed out as borrowed.
    template <typename T>
    Twin<T> Sample(int variant) {
        Twin<T> twin = MakeTwin<T>(variant, false);
        cleanups_.push_back([twin] {
            DeleteSample(twin.direct);
            DeleteSample(twin.served);
            FreeHandle(twin.proxy);
        });
        return twin;
    }

    // Twins that a Delete releases: the proxy's twin is handed out as the agent's own.
    template <typename T>
    Twin<T> OwnedSample(int variant) {
        return MakeTwin<T>(variant, true);
    }

    template <typename T>
    void ExpectSame(const Twin<T>& twin, const char* what) {
        EXPECT_EQ(Describe(twin.direct), Describe(twin.served)) << what;
    }

    // A date set to the clock by the direct call and then by the proxy's: the same day or the next.
    void ExpectReadTheClockAfterwards(const Twin<HostDateTime>& twin);

    // The direct call's answer and the object that the proxy's answer names in the plug-in.
    template <typename T>
    void ExpectSameAnswer(const T* direct, const T* proxy, const char* what) {
        if (direct == nullptr) {
            EXPECT_EQ(proxy, nullptr) << what;
            return;
        }
        ASSERT_NE(proxy, nullptr) << what;
        const AgentObjectHandle handle = HandleOf(proxy);
        EXPECT_EQ(handle.kind, KindOf<T>::value) << what;
        const T* served = nullptr;
        ASSERT_TRUE(agentlink::LookUpHandedOut(handle, KindOf<T>::value, served)) << what;
        ASSERT_NE(served, nullptr) << what;
        EXPECT_EQ(Describe(direct), Describe(served)) << what;
    }

    static void ExpectSameRecord(const HostExceptionRecord& direct, const HostExceptionRecord& proxy) {
        EXPECT_EQ(direct.version, proxy.version);
        EXPECT_EQ(direct.code, proxy.code);
    }

    static bool IsHandedOut(const AgentObjectHandle& token) {
        void* object = nullptr;
        return agentlink::LookUpHandedOut(token, static_cast<AgentObjectKind>(token.kind), object);
    }

    testing::LoopbackChannel channel{agentlink::HostApiSubsystem_server};

private:
    template <typename T>
    Twin<T> MakeTwin(int variant, bool owned) {
        T* direct = MakeSample<T>(variant);
        T* served = MakeSample<T>(variant);
        AgentObjectHandle token{};
        if (owned)
            agentlink::HandOutOwned(served, KindOf<T>::value, token);
        else
            token = agentlink::HandOut(served, KindOf<T>::value);
        AgentObjectHandle* handle = proxy::NewHandle(KindOf<T>::value);
        *handle = token;
        return {direct, served, AsHostObject<T>(handle), token};
    }

    std::vector<std::function<void()>> cleanups_;
};

} // namespace vell::proxytest
