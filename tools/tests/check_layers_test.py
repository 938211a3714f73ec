"""The include check over a small tree of two layers."""
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
import check_layers  # noqa: E402

TABLE = """\
# library | folders | builds on
low  | low        |
mid  | mid        | low
high | high extra | mid
"""


class CheckLayersTest(unittest.TestCase):
    def tree(self, files: dict[str, str]) -> Path:
        root = Path(self.enterContext(tempfile.TemporaryDirectory()))
        (root / "layers.txt").write_text(TABLE)
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        return root

    def test_includes_downward_and_of_generated_files_pass(self):
        root = self.tree({
            "low/a.h": "#pragma once\n",
            "mid/b.cpp": '#include "low/a.h"\n#include "low/table.inc"\n#include <vector>\n',
            "high/c.cpp": '#include "low/a.h"\n#include "mid/b.h"\n#include "c.h"\n',
            "high/c.h": "",
            "mid/b.h": "",
        })
        self.assertEqual(check_layers.check(root), [])

    def test_an_upward_or_sideways_include_fails(self):
        root = self.tree({
            "low/a.cpp": '#include "mid/b.h"\n',
            "mid/b.h": "",
            "extra/d.h": '#include "high/e.h"\n',
            "high/e.h": "",
        })
        problems = check_layers.check(root)
        self.assertEqual(len(problems), 1)
        self.assertIn("low/a.cpp:1: low includes \"mid/b.h\" of mid", problems[0])

    def test_tests_may_drive_their_layer_from_above_but_must_resolve(self):
        root = self.tree({
            "low/a_test.cpp": '#include "high/e.h"\n#include "nowhere/x.h"\n',
            "high/e.h": "",
        })
        problems = check_layers.check(root)
        self.assertEqual(problems, ['low/a_test.cpp:2: cannot tell which library holds "nowhere/x.h"'])

    def test_a_cycle_in_the_table_is_refused(self):
        root = self.tree({})
        (root / "layers.txt").write_text("a | a | b\nb | b | a\n")
        with self.assertRaises(check_layers.TableError):
            check_layers.check(root)


if __name__ == "__main__":
    unittest.main()
