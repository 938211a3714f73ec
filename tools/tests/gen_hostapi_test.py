"""The host library's operation declarations."""
import unittest

from catalogue_fixture import CATALOGUE
from support import GeneratorTest


class GenHostApiTest(GeneratorTest):
    def test_host_operations_with_their_error_record_and_no_link_messages(self):
        self.assertGenerates("gen_hostapi.py", self.write("catalogue.txt", CATALOGUE), self.dir)
        declarations = self.read("hostapi/fm_api_declarations.inc")
        self.assertIn("HOSTAPI_EXPORT int32_t FM_BinaryData_GetIndex(const HostBinaryData* self, "
                      "const HostQuadChar* dataType, HostExceptionRecord* err);", declarations)
        self.assertIn("HOSTAPI_EXPORT const HostColor* FM_Color_White(void);", declarations)
        self.assertIn("// Color", declarations)
        self.assertNotIn("HostApi_", declarations)
        self.assertEqual(declarations.count("HOSTAPI_EXPORT"), 3)  # the catalogue's host operations

    def test_ids_with_a_gap_are_refused(self):
        self.assertRefuses("gen_hostapi.py", self.write("c.txt", CATALOGUE.replace("14002 ", "14012 ")),
                           self.dir, message="message ids must run from 14000 without gaps")


if __name__ == "__main__":
    unittest.main()
