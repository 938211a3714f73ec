"""The bundle's strings table."""
import unittest

from function_tables import FUNCTIONS
from support import GeneratorTest


class GenStringsTest(GeneratorTest):
    def test_localized_prototypes_descriptions_and_further_strings_with_escapes(self):
        functions = self.write("functions.txt", FUNCTIONS)
        strings = self.write("strings.txt", '3 | 16.0.1\n128 | Say "hi" \\ there\n')
        self.assertGenerates("gen_strings.py", functions, strings, self.dir / "Localizable.strings")
        lines = self.read("Localizable.strings").splitlines()
        self.assertIn('"String3" = "16.0.1";', lines)
        self.assertIn('"String128" = "Say \\"hi\\" \\\\ there";', lines)
        self.assertIn('"String201" = "Vell_Version( format )";', lines)  # ids 1 to 28: prototypes
        self.assertNotIn('"String266"', "\n".join(lines))  # literal functions are not localized
        self.assertIn('"String2001" = "Vell_Version tells the version.";', lines)
        self.assertEqual(lines[1:], sorted(lines[1:], key=lambda l: int(l.split('"')[1][6:])))

    def test_the_windows_string_table_has_the_same_texts_under_their_ids(self):
        functions = self.write("functions.txt", FUNCTIONS)
        strings = self.write("strings.txt", '3 | 16.0.1\n128 | Say "hi" \\ caf\u00e9\n')
        self.assertGenerates("gen_strings.py", functions, strings, self.dir / "strings.rc")
        lines = self.read("strings.rc").splitlines()
        self.assertEqual(lines[1:3], ["STRINGTABLE", "BEGIN"])
        self.assertIn('    128, L"Say ""hi"" \\\\ caf\\x00E9"', lines)
        self.assertIn('    201, L"Vell_Version( format )"', lines)
        self.assertIn('    2001, L"Vell_Version tells the version."', lines)
        self.assertEqual(lines[-1], "END")


if __name__ == "__main__":
    unittest.main()
