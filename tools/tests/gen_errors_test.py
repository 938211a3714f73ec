"""The named error codes and the message table from a small error table."""
import unittest

from support import GeneratorTest

TABLE = """\
0 | kNoError | No error.
-43 | kFileNotFound | File was not found.
-117..-110 | - | A memory error.
0x80000001 | kComNotImplemented |
[windows]
1722 | kRpcServerUnavailable | The server was not available.
"""


class GenErrorsTest(GeneratorTest):
    def test_names_in_every_build_messages_of_windows_rows_on_windows_only(self):
        self.assertGenerates("gen_errors.py", self.write("errors.txt", TABLE), self.dir)
        codes = self.read("base/error_codes.inc")
        self.assertIn("ERROR_CODE(kFileNotFound, -43)", codes)
        self.assertIn("ERROR_CODE(kComNotImplemented, -2147483647)", codes)  # hexadecimal, signed
        self.assertIn("ERROR_CODE(kRpcServerUnavailable, 1722)", codes)
        self.assertNotIn("#if", codes)
        messages = self.read("core/error_messages.inc")
        self.assertIn('ERROR_MESSAGE(-117, -110, "A memory error.")', messages)
        self.assertNotIn("-2147483647", messages)  # no message, no row
        windows = messages.index("#if defined(_WIN32)")
        self.assertGreater(messages.index("ERROR_MESSAGE(1722"), windows)

    def test_a_code_or_a_name_given_twice_is_refused(self):
        self.assertRefuses("gen_errors.py", self.write("a.txt", TABLE + "-43 | kOther |\n"), self.dir,
                           message="a.txt:7: codes '-43' are already in the table")
        self.assertRefuses("gen_errors.py", self.write("b.txt", TABLE + "-44 | kFileNotFound |\n"), self.dir,
                           message="name kFileNotFound is already in the table")
        self.assertRefuses("gen_errors.py", self.write("c.txt", "-1..-2 | - | x\n"), self.dir,
                           message="runs backwards")


if __name__ == "__main__":
    unittest.main()
