// The codes the forwarder records for a failed first attempt.
#include "agentlink/forward.h"

#include <gtest/gtest.h>

namespace vell::agentlink {
namespace {

TEST(Forwarder, AFirstAttemptsFailureNeverReadsAsNoError) {
    struct Case {
        int32_t status;
        int32_t recorded;
    } cases[] = {
        {-308, -308},             // the agent died during the call
        {-300, -300},             // a malformed reply
        {0x10004003, 0x4003},     // the low 16 bits, as a signed number
        {0x1000FFFF, -1},         //
        {0x10000000, 0x10000000}, // low bits 0: the whole status, not "No error."
        {static_cast<int32_t>(0x80010000), static_cast<int32_t>(0x80010000)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirstAttemptCode(c.status), c.recorded) << std::hex << c.status;
}

} // namespace
} // namespace vell::agentlink
