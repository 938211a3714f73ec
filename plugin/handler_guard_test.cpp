#include "plugin/handler_guard.h"

#include "core/shared/error_record.h"
#include "testing/handler_test_support.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace vell::plugin {
namespace {

int16_t ThrowsOutOfMemory(int16_t, const HostExprEnv*, const HostDataVect*, HostData*) {
    SetResultText("half-built", kNativeEncoding);
    throw host::OutOfMemory();
}

int16_t ThrowsHostError(int16_t, const HostExprEnv*, const HostDataVect*, HostData*) {
    throw host::HostError();
}

int16_t ThrowsAnything(int16_t, const HostExprEnv*, const HostDataVect*, HostData*) {
    throw 42;
}

using HandlerGuard = testing::HandlerTest;

TEST_F(HandlerGuard, NothingThrownReachesTheHost) {
    host::DataVect parms;
    host::Data result;
    EXPECT_EQ((GuardedHandler<&ThrowsOutOfMemory>(1, nullptr, parms.get(), result.get())),
              kHostErrorOutOfMemory);
    EXPECT_EQ(GetResultTextSize(), 0u); // the half-built text is dropped
    EXPECT_EQ((GuardedHandler<&ThrowsHostError>(1, nullptr, parms.get(), result.get())), kHostErrorGeneral);
    EXPECT_EQ((GuardedHandler<&ThrowsAnything>(1, nullptr, parms.get(), result.get())), kHostErrorGeneral);
}

// A handler that runs out of memory half-way through its work.
int16_t RunsOutOfMemory(int16_t, const HostExprEnv*, const HostDataVect*, HostData*) {
    BeginErrorContext("Vell_Normalize");
    SetResultText("half-built", kNativeEncoding);
    throw std::bad_alloc();
}

// Running out of memory is in the error record, as the agent records it: -108 under the handler's
// context, and no result. Other failures leave the record as the handler left it.
TEST_F(HandlerGuard, RunningOutOfMemoryIsRecorded) {
    host::DataVect parms;
    host::Data result;
    EXPECT_EQ((GuardedHandler<&RunsOutOfMemory>(1, nullptr, parms.get(), result.get())),
              kHostErrorOutOfMemory);
    EXPECT_EQ(FormatLastError(), "$-108:Vell_Normalize: Memory full error.");
    EXPECT_EQ(GetResultTextSize(), 0u);
    BeginErrorContext("Vell_Get");
    EXPECT_EQ((GuardedHandler<&ThrowsHostError>(1, nullptr, parms.get(), result.get())), kHostErrorGeneral);
    EXPECT_EQ(FormatLastError(), "$0:");
}

} // namespace
} // namespace vell::plugin
