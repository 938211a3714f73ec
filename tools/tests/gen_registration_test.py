"""The handler declarations and the registration lists of both builds."""
import unittest

from function_tables import FUNCTIONS, with_facts
from support import GeneratorTest


class GenRegistrationTest(GeneratorTest):
    def setUp(self):
        super().setUp()
        self.functions = self.write("functions.txt", FUNCTIONS)

    def registration(self, variant: str) -> str:
        self.assertGenerates("gen_registration.py", self.functions, self.dir, variant)
        return self.read("plugin/registration_table.inc")

    def test_the_plugin_has_handlers_of_the_functions_it_runs_wholly_or_in_part(self):
        self.assertGenerates("gen_registration.py", self.functions, self.dir, "declarations")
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
        functions = self.write("functions.txt", with_facts(FUNCTIONS, "Vell_Version", "windows | built"))
        self.assertGenerates("gen_registration.py", functions, self.dir, "windows")
        table = self.read("plugin/registration_table.inc")
        self.assertIn("{1, 1, 1, 0xFF01, &GuardedHandler<&handlers::Vell_Version>},", table)
        self.assertIn("{3, 1, -1, 0xFF01, &ForwardingHandler<14501 /* AgentCall_CreateSound */>},", table)
        self.assertIn("&GuardedHandler<&pending::Vell_CopyItem>}", table)  # a handler not built
        self.assertIn("{2, 1, 4, 0xFF00, &GuardedHandler<&pending::Vell_PlaySound>},", table)  # both, not built
        self.assertIn('    return RecordNotImplemented("Vell_CopyItem");', table)
        self.assertNotIn('RecordNotImplemented("Vell_Version")', table)
        self.assertNotIn('RecordNotImplemented("Vell_CreateSound")', table)
        for fact, message in (("windows | built", "functions.txt:8: only a function with a handler"),
                              ("windows | yes", "functions.txt:8: only a function with a handler")):
            functions = self.write("functions.txt", with_facts(FUNCTIONS, "Vell_CreateSound", fact))
            self.assertRefuses("gen_registration.py", functions, self.dir, "windows", message=message)

    def test_records_that_disagree_are_refused(self):
        cases = [
            (FUNCTIONS.replace("    message | 14504 | body\n", ""), "Vell_ConvertImage runs in the agent and needs a message"),
            (FUNCTIONS.replace("14501 | -", "14501 | handler"), "functions.txt:7: Vell_CreateSound has no handler in the plug-in"),
            (FUNCTIONS.replace("14501 |", "14506 |"), "message ids must be each used once"),
            (FUNCTIONS.replace("14500 | AgentCall_Quit | quit", "14507 | AgentCall_Quit | quit"), "AgentCall_Quit's the first"),
            (FUNCTIONS.replace("[steps]", "14507 | AgentCall_CopyItem | Vell_CopyItem | handler\n[steps]"),
             "Vell_CopyItem is registered: its message belongs in its record"),
            (with_facts(FUNCTIONS, "Vell_CopyItem", "message | 14507 | handler"), "a second 'message'"),
            (with_facts(FUNCTIONS, "Vell_Version", "colour | red"), "unknown fact 'colour'"),
            (FUNCTIONS.replace("    description | Vell_Version tells the version.\n", "").replace(
                "    message | 14503 | body\n", "    message | 14503 | body\n    description | Plays.\n    windows | built\n"),
             "'windows' out of order"),
            (FUNCTIONS.replace("[functions]\n", "[functions]\n    description | Nothing.\n"),
             "an indented row belongs to the record above it"),
            (FUNCTIONS.replace("14506 | AgentCall", "    14506 | AgentCall"), "an indented row belongs to the record"),
        ]
        for table, message in cases:
            with self.subTest(message=message):
                self.assertRefuses("gen_registration.py", self.write("functions.txt", table), self.dir,
                                   "agent-link", message=message)


if __name__ == "__main__":
    unittest.main()
