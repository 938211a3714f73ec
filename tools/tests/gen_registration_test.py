"""The handler declarations and the registration lists of both builds."""
import unittest

from function_tables import AGENT_CALLS, FUNCTIONS
from support import GeneratorTest


class GenRegistrationTest(GeneratorTest):
    def setUp(self):
        super().setUp()
        self.functions = self.write("functions.txt", FUNCTIONS)
        self.calls = self.write("agent_calls.txt", AGENT_CALLS)

    def registration(self, variant: str) -> str:
        self.assertGenerates("gen_registration.py", self.functions, self.calls, self.dir, variant)
        return self.read("plugin/registration_table.inc")

    def test_the_plugin_has_handlers_of_the_functions_it_runs_wholly_or_in_part(self):
        self.assertGenerates("gen_registration.py", self.functions, self.calls, self.dir, "declarations")
        declarations = self.read("core/handler_declarations.inc")
        for name in ("Vell_Version", "Vell_PlaySound", "Vell_CopyItem"):
            self.assertIn(f"int16_t {name}(", declarations)
        self.assertNotIn("Vell_CreateSound", declarations)

    def test_the_forwarding_plugin_sends_the_message_of_each_agent_function(self):
        table = self.registration("agent-link")
        self.assertIn("{3, 1, -1, 0xFF01, &ForwardingHandler<14501 /* AgentCall_CreateSound */>},", table)
        self.assertIn("&ForwardingHandler<14504 /* AgentCall_ConvertImage */>", table)
        self.assertIn("{2, 1, 4, 0xFF00, &GuardedHandler<&handlers::Vell_PlaySound>},", table)  # both
        self.assertIn('{566, u"Copy Item", u"<PluginStep>', table)
        self.assertIn("&GuardedHandler<&handlers::Vell_CopyItem>}", table)

    def test_the_in_process_plugin_registers_the_bodies_themselves(self):
        table = self.registration("in-process")
        self.assertNotIn("ForwardingHandler", table)
        self.assertIn("&GuardedHandler<&bodies::Vell_CreateSound>", table)
        self.assertIn("&GuardedHandler<&handlers::Vell_Version>", table)
        # A function that runs partly in the plug-in keeps its handler, which runs the rest itself.
        self.assertIn("{2, 1, 4, 0xFF00, &GuardedHandler<&handlers::Vell_PlaySound>},", table)

    def test_the_windows_plugin_forwards_the_agents_functions_and_registers_pending_bodies_for_the_rest(self):
        built = self.write("built.txt", "# core\nVell_Version  # the version\n\n")
        self.assertGenerates("gen_registration.py", self.functions, self.calls, self.dir, "windows", built)
        table = self.read("plugin/registration_table.inc")
        self.assertIn("{1, 1, 1, 0xFF01, &GuardedHandler<&handlers::Vell_Version>},", table)
        self.assertIn("{3, 1, -1, 0xFF01, &ForwardingHandler<14501 /* AgentCall_CreateSound */>},", table)
        self.assertIn("&GuardedHandler<&pending::Vell_CopyItem>}", table)  # a handler not built
        self.assertIn("{2, 1, 4, 0xFF00, &GuardedHandler<&pending::Vell_PlaySound>},", table)  # both, not built
        self.assertIn('    return RecordNotImplemented("Vell_CopyItem");', table)
        self.assertNotIn('RecordNotImplemented("Vell_Version")', table)
        self.assertNotIn('RecordNotImplemented("Vell_CreateSound")', table)
        for line, message in (("Vell_Nothing", "built.txt:1: Vell_Nothing is no function with a handler"),
                              ("Vell_CreateSound", "built.txt:1: Vell_CreateSound is no function with a handler")):
            self.assertRefuses("gen_registration.py", self.functions, self.calls, self.dir, "windows",
                               self.write("built.txt", line + "\n"), message=message)

    def test_tables_that_disagree_are_refused(self):
        without = self.write("a.txt", AGENT_CALLS.replace("14504 | AgentCall_ConvertImage | Vell_ConvertImage | body\n", ""))
        self.assertRefuses("gen_registration.py", self.functions, without, self.dir, "agent-link",
                           message="Vell_ConvertImage runs in the agent and needs exactly one message")
        handler = self.write("b.txt", AGENT_CALLS.replace("Vell_CreateSound | -", "Vell_CreateSound | handler"))
        self.assertRefuses("gen_registration.py", self.functions, handler, self.dir, "agent-link",
                           message="b.txt:2: Vell_CreateSound has no handler in the plug-in")
        backwards = self.write("c.txt", AGENT_CALLS.replace("14501 |", "14599 |"))
        self.assertRefuses("gen_registration.py", self.functions, backwards, self.dir, "agent-link",
                           message="ids must rise")


if __name__ == "__main__":
    unittest.main()
