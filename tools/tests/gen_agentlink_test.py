"""The agent link's message fragments and sources."""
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


if __name__ == "__main__":
    unittest.main()
