"""The include check over a small tree of layers, and over the units of this tree."""
import re
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
import check_layers  # noqa: E402

SOURCE_ROOT = Path(__file__).resolve().parents[2]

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

    def test_both_include_forms_are_refused_in_a_unit_of_a_lower_library(self):
        # Every library compiles with the source root on its include path: <mid/b.h> finds mid's header
        # as "mid/b.h" does, and a generated file of a folder is found by its folder.
        root = self.tree({
            "low/a.cpp": ('#include "mid/b.h"\n#include <mid/b.h>\n# include <high/table.inc>\n'
                          '#include <vector>\n#include <gtest/gtest.h>\n#include <windows.h>\n'),
            "mid/b.h": "",
            "mid/c.cpp": '#include <low/a.h>\n#include <mid/b.h>\n',
            "high/d.h": "",
            "low/a.h": "",
        })
        self.assertEqual(check_layers.check(root), [
            'low/a.cpp:1: low includes "mid/b.h" of mid, which it does not build on',
            'low/a.cpp:2: low includes <mid/b.h> of mid, which it does not build on',
            'low/a.cpp:3: low includes <high/table.inc> of high, which it does not build on',
        ])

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


    def source_map(self, root: Path, pairs: list[tuple[str, str]]) -> Path:
        path = root / "sources.txt"
        path.write_text("".join(f"{folder}\t{source}\n" for folder, source in pairs))
        return path

    def test_a_target_may_compile_its_own_sources_and_those_of_libraries_below(self):
        root = self.tree({"low/a.cpp": "", "high/c.cpp": '#include "low/a.h"\n', "low/a.h": "",
                          "tools/t.cpp": ""})
        sources = self.source_map(root, [("low", "low/a.cpp"), ("high", "high/c.cpp"), ("high", "low/a.cpp"),
                                         (".", "tools/t.cpp")])
        self.assertEqual(check_layers.check(root, [sources]), [])

    def test_a_target_that_compiles_a_source_of_a_library_it_does_not_build_on_is_refused(self):
        # A unit of high compiled into low would be checked as high's: low's row would not hold it.
        root = self.tree({"low/a.cpp": "", "high/x.cpp": '#include "mid/b.h"\n', "mid/b.h": "",
                          "tools/t.cpp": ""})
        sources = self.source_map(root, [("low", "low/a.cpp"), ("low", "high/x.cpp"), (".", "low/a.cpp"),
                                         ("mid", "tools/t.cpp")])
        self.assertEqual(check_layers.check(root, [sources]), [
            "high/x.cpp: a source of high, compiled by low/CMakeLists.txt into low, which does not build on high",
            "low/a.cpp: a source of low, compiled by CMakeLists.txt into a target of no library",
            "tools/t.cpp: a source of no library, compiled by mid/CMakeLists.txt into mid",
        ])

    def test_a_malformed_source_map_is_refused(self):
        root = self.tree({})
        sources = root / "sources.txt"
        sources.write_text("low low/a.cpp\n")
        with self.assertRaises(check_layers.TableError):
            check_layers.check(root, [sources])

    def test_the_windows_mouse_position_unit_may_not_include_the_file_layer(self):
        # The unit of this tree with one include more, among empty stand-ins for what it includes.
        unit = "core/mouse/mouse_position_windows.cpp"
        text = (SOURCE_ROOT / unit).read_text()
        files = {name: "" for name in re.findall(r'#include "([^"]+)"', text)}
        files["files/paths/volumes.h"] = ""
        files[unit] = '#include "files/paths/volumes.h"\n' + text
        root = self.tree(files)
        (root / "layers.txt").write_text((SOURCE_ROOT / "layers.txt").read_text())
        self.assertEqual(check_layers.check(root), [
            f'{unit}:1: vellcore includes "files/paths/volumes.h" of vellfiles, which it does not build on'])


if __name__ == "__main__":
    unittest.main()
