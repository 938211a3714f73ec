"""The RUNPATH check, over small programs built by the test with the search paths the linker is given."""
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

TOOL = Path(__file__).resolve().parents[1] / "check_runpaths.py"


@unittest.skipIf(shutil.which("cc") is None or shutil.which("readelf") is None, "no C compiler or readelf")
class CheckRunpathsTest(unittest.TestCase):
    def setUp(self):
        self.dir = Path(self.enterContext(tempfile.TemporaryDirectory()))
        self.source = self.dir / "main.c"
        self.source.write_text("int main(void) { return 0; }\n")

    def program(self, name: str, runpath: str, new_tags: bool = True) -> Path:
        out = self.dir / "bin" / name
        out.parent.mkdir(exist_ok=True)
        tags = "--enable-new-dtags" if new_tags else "--disable-new-dtags"
        subprocess.run(["cc", "-o", str(out), str(self.source), f"-Wl,{tags}", f"-Wl,-rpath,{runpath}"], check=True)
        return out

    def check(self, *paths: Path) -> subprocess.CompletedProcess:
        return subprocess.run([sys.executable, str(TOOL), *map(str, paths)], capture_output=True, text=True)

    def test_absolute_and_origin_entries_pass(self):
        self.program("absolute", "/opt/lib:/usr/lib/private")
        self.program("origin", "$ORIGIN/../lib:$ORIGIN")
        (self.dir / "bin" / "notes.txt").write_text("not a program\n")
        done = self.check(self.dir)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("2 files read", done.stdout)

    def test_empty_and_relative_entries_fail_in_either_tag(self):
        cases = [("trailing", "/opt/lib:", True), ("doubled", "/opt/lib::$ORIGIN", True),
                 ("relative", "lib", True), ("dotted", "./lib", False)]
        for name, runpath, new_tags in cases:
            with self.subTest(name):
                program = self.program(name, runpath, new_tags)
                done = self.check(program)
                self.assertEqual(done.returncode, 1, done.stdout)
                self.assertIn(str(program), done.stderr)

    def test_every_file_under_a_folder_is_read(self):
        self.program("good", "$ORIGIN")
        bad = self.program("bad", "/opt/lib:")
        done = self.check(self.dir)
        self.assertEqual(done.returncode, 1)
        self.assertIn(str(bad), done.stderr)
        self.assertNotIn("good", done.stderr)


if __name__ == "__main__":
    unittest.main()
