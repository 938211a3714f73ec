#include "plugin/handler_guard.h"

#include "testing/handler_test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vell {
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

using HandlerGuard = HandlerTest;

TEST_F(HandlerGuard, NothingThrownReachesTheHost) {
    host::DataVect parms;
    host::Data result;
    EXPECT_EQ((GuardedHandler<&ThrowsOutOfMemory>(1, nullptr, parms.get(), result.get())),
              kHostErrorOutOfMemory);
    EXPECT_EQ(GetResultTextSize(), 0u); // the half-built text is dropped
    EXPECT_EQ((GuardedHandler<&ThrowsHostError>(1, nullptr, parms.get(), result.get())), kHostErrorGeneral);
    EXPECT_EQ((GuardedHandler<&ThrowsAnything>(1, nullptr, parms.get(), result.get())), kHostErrorGeneral);
}

} // namespace
} // namespace vell
