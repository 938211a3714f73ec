"""The calls of forwarded.calc's case of every forwarded function, written from the tables."""
import unittest

from function_tables import FUNCTIONS
from support import ROOT, GeneratorTest

SCRIPT = """\
# head
=== every forwarded function reaches its body
> Vell_ExtractInfo ( "a" ; 1 )
a
> Vell_ConvertImage ( "x" ; "JPEG" )
$-43:answer

> Vell_GetLastError
0:
> Vell_ExtractInfo ( "a" ; 1 )
a
> Vell_Removed
> Vell_GetLastError
0:

=== the next case
> Vell_Version ( "short" )
16
"""


class UpdateForwardedCaseTest(GeneratorTest):
    def test_kept_blocks_keep_their_answers_new_functions_get_a_block_and_others_lose_theirs(self):
        functions = self.write("functions.txt", FUNCTIONS)
        calc = self.write("forwarded.calc", SCRIPT)
        self.assertRefuses("update_forwarded_case.py", functions, calc, "--check", message="")
        self.assertEqual(self.read("forwarded.calc"), SCRIPT)
        self.assertGenerates("update_forwarded_case.py", functions, calc)
        # In the order of the function ids: PlaySound (2), CreateSound (3), ConvertImage (91).
        self.assertEqual(self.read("forwarded.calc"), """\
# head
=== every forwarded function reaches its body
> Vell_ExtractInfo ( "a" ; 1 )
a
> Vell_PlaySound ( "a" )
> Vell_GetLastError
> Vell_ExtractInfo ( "a" ; 1 )
a
> Vell_CreateSound ( "a" )
> Vell_GetLastError
> Vell_ExtractInfo ( "a" ; 1 )
a
> Vell_ConvertImage ( "x" ; "JPEG" )
$-43:answer

> Vell_GetLastError
0:

=== the next case
> Vell_Version ( "short" )
16
""")
        self.assertGenerates("update_forwarded_case.py", functions, calc, "--check")

    def test_a_block_that_calls_no_function_or_two_is_refused(self):
        functions = self.write("functions.txt", FUNCTIONS)
        for body in ["> Vell_GetLastError\n", "> Vell_PlaySound\n> Vell_CreateSound\n"]:
            calc = self.write("forwarded.calc", SCRIPT.replace("> Vell_Removed\n", body))
            self.assertRefuses("update_forwarded_case.py", functions, calc, message="not one function")

    def test_the_scripts_case_calls_every_forwarded_function_of_the_tables(self):
        self.assertGenerates("update_forwarded_case.py", ROOT / "core/functions.txt",
                             ROOT / "testing/calculations/forwarded.calc", "--check")


if __name__ == "__main__":
    unittest.main()
