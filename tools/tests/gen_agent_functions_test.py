"""The bodies' declarations, the bodies not built yet, the agent's body table and the pending bodies."""
import unittest

from function_tables import AGENT_CALLS, FUNCTIONS
from support import GeneratorTest


class GenAgentFunctionsTest(GeneratorTest):
    def generate_all(self):
        functions = self.write("functions.txt", FUNCTIONS)
        calls = self.write("agent_calls.txt", AGENT_CALLS)
        self.assertGenerates("gen_agent_functions.py", functions, calls, self.dir, "bodies")
        self.assertGenerates("gen_agent_functions.py", functions, calls, self.dir, "agent")

    def test_bodies_are_declared_and_the_unbuilt_ones_say_so(self):
        self.generate_all()
        declarations = self.read("media/bodies/body_declarations.inc")
        for name in ("Vell_CreateSound", "Vell_PlaySound", "Vell_ConvertImage", "Vell_GetVersionText"):
            self.assertIn(f"int16_t {name}(int16_t functionId", declarations)
        self.assertNotIn("Vell_CopyItem", declarations)  # the plug-in's handler runs there
        self.assertNotIn("quit", declarations)
        not_built = self.read("media/bodies/not_built_bodies.inc")
        self.assertIn('return RecordNotImplemented("Vell_CreateSound");', not_built)
        self.assertIn('return RecordNotImplemented("Vell_GetVersionText");', not_built)
        self.assertNotIn("Vell_PlaySound", not_built)  # built: a file of its own defines it

    def test_the_agent_runs_each_message_with_its_body(self):
        self.generate_all()
        table = self.read("agent/agent_body_table.inc").splitlines()[1:]
        self.assertEqual(table, [
            "{link::kAgentCall_CreateSound, &bodies::Vell_CreateSound},",
            "{link::kAgentCall_PlaySound, &bodies::Vell_PlaySound},",
            "{link::kAgentCall_ConvertImage, &bodies::Vell_ConvertImage},",
            "{link::kAgentCall_CopyItem, &handlers::Vell_CopyItem},",
            "{link::kAgentCall_GetVersionText, &bodies::Vell_GetVersionText},",
        ])

    def test_an_agent_without_the_bodies_records_each_function_as_not_built(self):
        functions = self.write("functions.txt", FUNCTIONS)
        calls = self.write("agent_calls.txt", AGENT_CALLS)
        self.assertGenerates("gen_agent_functions.py", functions, calls, self.dir, "pending")
        pending = self.read("agent/pending_bodies.inc")
        # Every message but Quit, the plug-in's own handlers and the built bodies too, under its number.
        for message, name in ((14501, "Vell_CreateSound"), (14503, "Vell_PlaySound"), (14505, "Vell_CopyItem")):
            self.assertIn(f'return RecordNotImplemented("{name}");', pending)
            self.assertIn(f"{{{message}, &{name}}},", pending)
        self.assertNotIn("quit", pending)


if __name__ == "__main__":
    unittest.main()
