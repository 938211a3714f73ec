"""The table syntax every generator reads, and the writing of generated files."""
import os
import unittest

from support import GeneratorTest
from tables import TableError, read_rows, write_if_changed


class TablesTest(GeneratorTest):
    def test_rows_sections_and_cells(self):
        path = self.write("t.txt", "# a comment\n\n1 | one | a | b\n[next]\n  2 | two  \n")
        rows = read_rows(path)
        self.assertEqual([(r.line, r.section) for r in rows], [(3, None), (5, "next")])
        self.assertEqual(rows[0].cells(3), ["1", "one", "a | b"])  # the last cell takes the rest
        self.assertEqual(rows[1].cells(), ["2", "two"])
        with self.assertRaisesRegex(TableError, r"t.txt:5: expected 3 cells"):
            rows[1].cells(3)

    def test_unknown_sections_and_rows_outside_them_are_refused(self):
        with self.assertRaisesRegex(TableError, r":1: a row outside a section"):
            read_rows(self.write("a.txt", "1 | x\n"), sections=("functions",))
        with self.assertRaisesRegex(TableError, r":1: unknown section \[other\]"):
            read_rows(self.write("b.txt", "[other]\n"), sections=("functions",))

    def test_an_unchanged_file_is_not_written_again(self):
        path = self.dir / "out" / "x.inc"
        write_if_changed(path, "text\n")
        os.utime(path, (1, 1))
        write_if_changed(path, "text\n")
        self.assertEqual(path.stat().st_mtime, 1)
        write_if_changed(path, "other\n")
        self.assertNotEqual(path.stat().st_mtime, 1)
        self.assertEqual(path.read_text(), "other\n")


if __name__ == "__main__":
    unittest.main()
