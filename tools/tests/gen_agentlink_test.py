"""The agent link's message fragments and sources."""
import re
import unittest

from catalogue_fixture import CATALOGUE
from function_tables import FUNCTIONS
from support import GeneratorTest


class GenAgentLinkTest(GeneratorTest):
    def generate_all(self):
        self.assertGenerates("gen_agentlink.py", self.write("catalogue.txt", CATALOGUE),
                             self.write("functions.txt", FUNCTIONS), self.dir)

    def test_host_api_structs_stubs_and_server(self):
        self.generate_all()
        messages = self.read("agentlink/messages/hostapi_messages.inc")
        self.assertIn("inline constexpr int32_t kLastHostApiMessage = 14004;", messages)
        self.assertIn("struct HostApi_BinaryData_GetIndex_Request {", messages)
        self.assertIn("static_assert(sizeof(HostApi_BinaryData_GetIndex_Request) ==", messages)
        declarations = self.read("agentlink/messages/hostapi_declarations.inc")
        self.assertIn("int32_t HostApi_BinaryData_GetIndex(IRequestChannel& channel", declarations)
        self.assertIn("int32_t HostApi_CheckIn_Serve(UniqueFd agentServerPort, int32_t processId);", declarations)
        server = self.read("agentlink/messages/hostapi_server.cpp")
        self.assertIn("return ServeById(kServerStubs, kFirstHostApiMessage, request, reply);", server)

    def test_agent_calls_ids_clients_and_the_table_with_the_forwarded_function_ids(self):
        self.generate_all()
        ids = self.read("agentlink/messages/agentcall_ids.inc")
        self.assertIn("    kAgentCall_ConvertImage = 14504,", ids)
        self.assertIn("inline constexpr size_t kAgentCallCount = 6;", ids)
        self.assertNotIn("AgentCall_Quit(", self.read("agentlink/messages/agentcall_declarations.inc"))
        definitions = self.read("agentlink/messages/agentcall_definitions.inc")
        self.assertIn('{14504, "AgentCall_ConvertImage", "Vell_ConvertImage", 91},', definitions)
        self.assertIn('{14505, "AgentCall_CopyItem", "Vell_CopyItem", -1},', definitions)  # sent by no handler
        self.assertIn("nullptr, // 14502", definitions)  # an id the table leaves out
        self.assertIn("ServeQuit, // 14500 AgentCall_Quit", definitions)

    def test_the_field_list_names_every_body_and_every_member_of_its_struct_in_order(self):
        self.generate_all()
        fields = self.read("agentlink/messages/link_message_fields.inc")
        listed = {}
        for struct, member in re.findall(r"^VELL_LINK_FIELD\((\w+), (\w+)\)$", fields, re.M):
            listed.setdefault(struct, []).append(member)
        messages = self.read("agentlink/messages/hostapi_messages.inc")
        structs = re.findall(r"^struct (\w+) \{\n(.*?)^\};", messages, re.M | re.S)
        self.assertEqual(len(structs), 9)  # a one-way message has no reply
        for struct, body in structs:
            members = re.findall(r"^    \w+ (\w+)(?:\[\d+\])?;$", body, re.M)
            self.assertEqual(listed.get(struct), members, struct)
        self.assertIn("filler38", listed["HostApi_CurrentEnv_Reply"])  # filler is checked as well
        # A reply's body carries the reply's id; the agent calls' structs are the hand-written ones.
        for body in ['VELL_LINK_BODY(14103, "HostApi_CurrentEnv_Reply", HostApi_CurrentEnv_Reply)',
                     'VELL_LINK_BODY(14004, "HostApi_CheckIn_Request", HostApi_CheckIn_Request)',
                     'VELL_LINK_BODY(14500, "AgentCall_Quit request", AgentCallQuitRequest)',
                     'VELL_LINK_BODY(14600, "AgentCall_Quit reply", AgentCallQuitReply)',
                     'VELL_LINK_BODY(14504, "AgentCall_ConvertImage request", AgentCallRequest)',
                     'VELL_LINK_BODY(14604, "AgentCall_ConvertImage reply", AgentCallReply)']:
            self.assertIn(body, fields)
        self.assertNotIn("HostApi_CheckIn_Reply", fields)


if __name__ == "__main__":
    unittest.main()
