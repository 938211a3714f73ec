// The generated layouts against the sizes written down for each message: a slot placed wrongly by the
// generator shows as a size or an offset that differs from this table.
#include "agentlink/messages/agentcall_messages.h"
#include "agentlink/messages/hostapi_messages.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <map>

namespace vell::agentlink {
namespace {

// One row of the written table; rows are matched to the generated layouts by position, not looked
// up by id, so their order must follow the generated table.
struct Sizes {
    int32_t id;
    uint32_t request;
    uint32_t reply; // 0: one-way
};

// Request and reply sizes of every host-API message.
constexpr Sizes kWrittenSizes[] = {
    {14000, 24, 56}, {14001, 44, 56}, {14002, 56, 56},  {14003, 56, 48}, {14004, 56, 48},  {14005, 44, 48},
    {14006, 56, 48}, {14007, 44, 48}, {14008, 60, 44},  {14009, 48, 48}, {14010, 56, 68},  {14011, 80, 48},
    {14012, 56, 48}, {14013, 44, 44}, {14014, 44, 44},  {14015, 56, 48}, {14016, 56, 48},  {14017, 44, 56},
    {14018, 52, 48}, {14019, 24, 56}, {14020, 44, 48},  {14021, 44, 44}, {14022, 44, 48},  {14023, 56, 44},
    {14024, 44, 56}, {14025, 48, 56}, {14026, 48, 56},  {14027, 48, 56}, {14028, 48, 56},  {14029, 48, 56},
    {14030, 48, 56}, {14031, 48, 48}, {14032, 48, 56},  {14033, 44, 44}, {14034, 44, 56},  {14035, 68, 48},
    {14036, 76, 48}, {14037, 92, 48}, {14038, 100, 48}, {14039, 92, 48}, {14040, 104, 48}, {14041, 48, 48},
    {14042, 44, 52}, {14043, 44, 52}, {14044, 96, 48},  {14045, 48, 48}, {14046, 44, 44},  {14047, 44, 56},
    {14048, 44, 48}, {14049, 44, 48}, {14050, 44, 48},  {14051, 48, 44}, {14052, 44, 56},  {14053, 44, 56},
    {14054, 44, 56}, {14055, 44, 56}, {14056, 44, 56},  {14057, 44, 48}, {14058, 44, 56},  {14059, 44, 56},
    {14060, 44, 48}, {14061, 48, 44}, {14062, 72, 48},  {14063, 60, 44}, {14064, 60, 44},  {14065, 60, 44},
    {14066, 60, 44}, {14067, 64, 44}, {14068, 60, 44},  {14069, 44, 44}, {14070, 72, 48},  {14071, 72, 64},
    {14072, 24, 56}, {14073, 72, 56}, {14074, 56, 56},  {14075, 56, 48}, {14076, 56, 48},  {14077, 44, 48},
    {14078, 44, 48}, {14079, 44, 48}, {14080, 44, 48},  {14081, 44, 44}, {14082, 56, 44},  {14083, 56, 48},
    {14084, 80, 48}, {14085, 52, 44}, {14086, 56, 44},  {14087, 64, 48}, {14088, 80, 48},  {14089, 56, 44},
    {14090, 56, 44}, {14091, 44, 48}, {14092, 44, 48},  {14093, 44, 48}, {14094, 44, 48},  {14095, 44, 48},
    {14096, 44, 48}, {14097, 44, 48}, {14098, 44, 48},  {14099, 56, 56}, {14100, 56, 56},  {14101, 56, 56},
    {14102, 44, 44}, {14103, 40, 56}, {14104, 48, 56},  {14105, 48, 44}, {14106, 52, 44},  {14107, 56, 44},
    {14108, 56, 48}, {14109, 56, 48}, {14110, 56, 48},  {14111, 56, 48}, {14112, 56, 48},  {14113, 56, 48},
    {14114, 48, 44}, {14115, 48, 44}, {14116, 44, 44},  {14117, 44, 48}, {14118, 48, 44},  {14119, 68, 56},
    {14120, 68, 56}, {14121, 68, 56}, {14122, 68, 60},  {14123, 44, 48}, {14124, 44, 48},  {14125, 44, 52},
    {14126, 44, 44}, {14127, 24, 56}, {14128, 44, 48},  {14129, 72, 44}, {14130, 60, 64},  {14131, 68, 44},
    {14132, 68, 44}, {14133, 76, 44}, {14134, 72, 44},  {14135, 72, 44}, {14136, 52, 64},  {14137, 64, 44},
    {14138, 64, 44}, {14139, 60, 44}, {14140, 52, 44},  {14141, 60, 48}, {14142, 60, 48},  {14143, 60, 48},
    {14144, 60, 48}, {14145, 44, 44}, {14146, 44, 44},  {14147, 60, 56}, {14148, 56, 56},  {14149, 64, 44},
    {14150, 56, 44}, {14151, 44, 44}, {14152, 56, 48},  {14153, 56, 48}, {14154, 56, 48},  {14155, 56, 48},
    {14156, 56, 48}, {14157, 56, 48}, {14158, 44, 44},  {14159, 24, 56}, {14160, 48, 56},  {14161, 44, 56},
    {14162, 48, 44}, {14163, 48, 44}, {14164, 48, 44},  {14165, 48, 44}, {14166, 44, 48},  {14167, 44, 48},
    {14168, 44, 48}, {14169, 44, 48}, {14170, 44, 48},  {14171, 44, 48}, {14172, 44, 48},  {14173, 44, 48},
    {14174, 56, 56}, {14175, 56, 48}, {14176, 56, 48},  {14177, 24, 48}, {14178, 24, 48},  {14179, 44, 44},
    {14180, 24, 56}, {14181, 56, 56}, {14182, 44, 56},  {14183, 44, 44}, {14184, 48, 44},  {14185, 44, 44},
    {14186, 44, 44}, {14187, 44, 44}, {14188, 48, 44},  {14189, 44, 44}, {14190, 44, 44},  {14191, 44, 44},
    {14192, 44, 44}, {14193, 44, 48}, {14194, 44, 48},  {14195, 48, 48}, {14196, 44, 48},  {14197, 44, 48},
    {14198, 44, 48}, {14199, 56, 44}, {14200, 44, 56},  {14201, 48, 44}, {14202, 48, 44},  {14203, 48, 44},
    {14204, 44, 48}, {14205, 44, 48}, {14206, 44, 48},  {14207, 56, 44}, {14208, 44, 56},  {14209, 56, 56},
    {14210, 56, 48}, {14211, 56, 48}, {14212, 44, 44},  {14213, 24, 56}, {14214, 48, 56},  {14215, 44, 56},
    {14216, 56, 56}, {14217, 48, 48}, {14218, 48, 48},  {14219, 56, 48}, {14220, 56, 48},  {14221, 56, 48},
    {14222, 56, 48}, {14223, 56, 48}, {14224, 56, 48},  {14225, 44, 48}, {14226, 48, 44},  {14227, 44, 44},
    {14228, 36, 56}, {14229, 44, 56}, {14230, 56, 56},  {14231, 44, 44}, {14232, 72, 40},  {14233, 44, 40},
    {14234, 24, 48}, {14235, 52, 0},
};

// Walks both tables in step: row i of the written sizes is compared with entry i of the generated
// layouts. A message added, dropped or moved in either table therefore shows first as an id
// mismatch at that index and then as size mismatches on every later row.
TEST(MessageLayout, EveryHostApiMessageHasItsWrittenSizes) {
    // ASSERT rather than EXPECT: when the lengths differ the test stops here, so the loop below
    // never indexes past the end of the shorter array.
    ASSERT_EQ(std::size(kWrittenSizes), std::size(kHostApiLayouts));
    for (size_t i = 0; i < std::size(kWrittenSizes); ++i) {
        const Sizes& written = kWrittenSizes[i];
        const HostApiLayout& generated = kHostApiLayouts[i];
        // The id is checked before the sizes, so a size failure on a row whose id also failed
        // points to misaligned tables rather than a misplaced slot.
        EXPECT_EQ(generated.id, written.id);
        // The message name is streamed into the failure text so a wrong size names its message
        // rather than only the index.
        EXPECT_EQ(generated.requestSize, written.request) << generated.name;
        EXPECT_EQ(generated.replySize, written.reply) << generated.name;
    }
}

// Takes the maximum request and reply size over the generated table and pins them. Any message
// that grows past them fails here. In the written table the request maximum comes from row 14040
// (104) and the reply maximum from row 14010 (68).
TEST(MessageLayout, LargestMessagesFitTheServersBuffers) {
    // Starting at 0 lets any size win; a reply size of 0, which marks a one-way message, can never
    // be the maximum.
    uint32_t largestRequest = 0;
    uint32_t largestReply = 0;
    for (const HostApiLayout& layout : kHostApiLayouts) {
        largestRequest = std::max(largestRequest, layout.requestSize);
        largestReply = std::max(largestReply, layout.replySize);
    }
    EXPECT_EQ(largestRequest, 104u);
    EXPECT_EQ(largestReply, 68u);
    // Ties the largest request size to the sizeof of one concrete request struct as well, not only
    // to the number recorded in the generated table.
    EXPECT_EQ(sizeof(HostApi_ExprEnv_RegisterExternalFunctionEx_Request), 104u);
}

// Indexes the generated layouts by id, then checks the complex flags. Requests must be complex for
// the nine listed ids and replies for the three listed ids.
TEST(MessageLayout, ComplexMessagesAreTheOnesWithBlocksOrPorts) {
    std::map<int32_t, const HostApiLayout*> byId;
    // Stores pointers into the static table, so the map stays valid for the whole test.
    for (const HostApiLayout& layout : kHostApiLayouts)
        byId[layout.id] = &layout;
    // The counts checked further down make this list exhaustive: exactly 9 complex requests exist,
    // and 9 ids are listed here.
    for (int32_t id : {14011, 14073, 14129, 14131, 14132, 14133, 14134, 14135, 14235})
        EXPECT_TRUE(byId[id]->complexRequest) << id;
    // Likewise 3 ids here against the count of 3 complex replies below, so no other reply may be
    // complex.
    for (int32_t id : {14010, 14130, 14136})
        EXPECT_TRUE(byId[id]->complexReply) << id;
    int complexRequests = 0;
    int complexReplies = 0;
    for (const HostApiLayout& layout : kHostApiLayouts) {
        // Each bool adds 0 or 1, so the sums count the messages that carry the flag.
        complexRequests += layout.complexRequest;
        complexReplies += layout.complexReply;
    }
    EXPECT_EQ(complexRequests, 9);
    EXPECT_EQ(complexReplies, 3);
    // Only these five ids are checked for the absence of a record; the test asserts nothing about
    // the record of any other message.
    for (int32_t id : {14177, 14178, 14232, 14233, 14234})
        EXPECT_FALSE(byId[id]->hasRecord) << id;
}

// The runs of three small fields at 2-byte offsets, and what follows them.
TEST(MessageLayout, PackedRunsSitAtTwoByteOffsets) {
    // In each run, the second field sits 2 bytes after the first and the third 4 bytes after the
    // second. For example returnValue at 36, width at 38, height at 42. Offsets such as 38 hold
    // only if no padding to a 4-byte boundary is inserted after the first field.
    EXPECT_EQ(offsetof(HostApi_BinaryData_GetSIZEData_Reply, returnValue), 36u);
    EXPECT_EQ(offsetof(HostApi_BinaryData_GetSIZEData_Reply, width), 38u);
    EXPECT_EQ(offsetof(HostApi_BinaryData_GetSIZEData_Reply, height), 42u);
    // Checks where the layout resumes after the run: record at 48, six bytes past height.
    EXPECT_EQ(offsetof(HostApi_BinaryData_GetSIZEData_Reply, record), 48u);
    EXPECT_EQ(offsetof(HostApi_CharacterStyle_GetFontInformation_Reply, font), 36u);
    EXPECT_EQ(offsetof(HostApi_CharacterStyle_GetFontInformation_Reply, face), 38u);
    EXPECT_EQ(offsetof(HostApi_CharacterStyle_GetFontInformation_Reply, size), 42u);
    // The same run shape, shifted by the request's longer leading part: 44, 46, 50 instead of 36,
    // 38, 42.
    EXPECT_EQ(offsetof(HostApi_CharacterStyle_SetFontInformation_Request, font), 44u);
    EXPECT_EQ(offsetof(HostApi_CharacterStyle_SetFontInformation_Request, face), 46u);
    EXPECT_EQ(offsetof(HostApi_CharacterStyle_SetFontInformation_Request, size), 50u);
    EXPECT_EQ(offsetof(HostApi_CharacterStyle_Constructor2_Request, font), 32u);
    EXPECT_EQ(offsetof(HostApi_CharacterStyle_Constructor2_Request, face), 34u);
    EXPECT_EQ(offsetof(HostApi_CharacterStyle_Constructor2_Request, size), 38u);
    // Checks the field after the run: color at 44, six bytes past size at 38, the same distance as
    // record after height above.
    EXPECT_EQ(offsetof(HostApi_CharacterStyle_Constructor2_Request, color), 44u);
    EXPECT_EQ(offsetof(HostApi_GetMouseUpPoints_Reply, returnValue), 36u);
    EXPECT_EQ(offsetof(HostApi_GetMouseUpPoints_Reply, topLeft), 38u);
    EXPECT_EQ(offsetof(HostApi_GetMouseUpPoints_Reply, bottomRight), 42u);
}

TEST(MessageLayout, BlocksAndTheirCountsInComplexMessages) {
    // Pins the order of a complex request. The buffer comes first at 28, then ndr and the ordinary
    // fields, and its count bufferCnt comes last at 76, after dataType at 64.
    EXPECT_EQ(offsetof(HostApi_BinaryData_Add_Request, buffer), 28u);
    EXPECT_EQ(offsetof(HostApi_BinaryData_Add_Request, ndr), 44u);
    EXPECT_EQ(offsetof(HostApi_BinaryData_Add_Request, self), 52u);
    EXPECT_EQ(offsetof(HostApi_BinaryData_Add_Request, dataType), 64u);
    EXPECT_EQ(offsetof(HostApi_BinaryData_Add_Request, bufferCnt), 76u);
    // The length given as an argument (52) and the block's own count (56) are separate fields,
    // both checked.
    EXPECT_EQ(offsetof(HostApi_DateTime_Constructor2_Request, dateLength), 52u);
    EXPECT_EQ(offsetof(HostApi_DateTime_Constructor2_Request, dateStringCnt), 56u);
    EXPECT_EQ(offsetof(HostApi_DateTime_Constructor2_Request, intl), 60u);
    // In a complex reply the buffer again comes first at 28, and its count follows the return
    // value: 52 then 56.
    EXPECT_EQ(offsetof(HostApi_BinaryData_GetData_Reply, buffer), 28u);
    EXPECT_EQ(offsetof(HostApi_BinaryData_GetData_Reply, returnValue), 52u);
    EXPECT_EQ(offsetof(HostApi_BinaryData_GetData_Reply, bufferCnt), 56u);
    // A port in place of a buffer takes the same first slot at 28, before ndr at 40.
    EXPECT_EQ(offsetof(HostApi_CheckIn_Request, agentServerPort), 28u);
    EXPECT_EQ(offsetof(HostApi_CheckIn_Request, ndr), 40u);
    EXPECT_EQ(offsetof(HostApi_CheckIn_Request, processId), 48u);
}

// Fixed sizes of the agent-call messages, and the ordering of the agent-call table.
TEST(MessageLayout, AgentCallsHaveTheirWrittenSizes) {
    EXPECT_EQ(sizeof(AgentCallRequest), 72u);
    EXPECT_EQ(sizeof(AgentCallReply), 40u);
    EXPECT_EQ(sizeof(AgentCallQuitRequest), 36u);
    EXPECT_EQ(sizeof(AgentCallQuitReply), 40u);
    // The table begins with Quit at 14500; the other ids rise from there.
    EXPECT_EQ(kAgentCalls[0].message, 14500);
    // STREQ compares the text, not the pointer.
    EXPECT_STREQ(kAgentCalls[0].name, "AgentCall_Quit");
    // Strictly greater, so ids rise and no id repeats; starting at 1 means a table with only Quit
    // passes on the first check alone.
    for (size_t i = 1; i < std::size(kAgentCalls); ++i)
        EXPECT_GT(kAgentCalls[i].message, kAgentCalls[i - 1].message) << kAgentCalls[i].name;
}

} // namespace
} // namespace vell::agentlink
