"""The check of a file's shared-library closure, over small libraries built by the test: top needs mid, mid
needs leaf, each found through its own needer's RUNPATH."""
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

TOOL = Path(__file__).resolve().parents[1] / "check_needed_libraries.py"


@unittest.skipIf(shutil.which("cc") is None or shutil.which("readelf") is None, "no C compiler or readelf")
class CheckNeededLibrariesTest(unittest.TestCase):
    def setUp(self):
        self.dir = Path(self.enterContext(tempfile.TemporaryDirectory()))

    def library(self, folder: str, name: str, needs: str | None = None, runpath: str | None = None) -> Path:
        """lib<name>.so in the folder, needing lib<needs>.so found in the folder its runpath names."""
        out = self.dir / folder / f"lib{name}.so"
        out.parent.mkdir(exist_ok=True)
        source = self.dir / f"{name}.c"
        call = f"void {needs}_function(void); " if needs else ""
        body = f"{needs}_function();" if needs else ""
        source.write_text(f"{call}void {name}_function(void) {{ {body} }}\n")
        command = ["cc", "-shared", "-fPIC", "-o", str(out), str(source), f"-Wl,-soname,lib{name}.so"]
        if needs:
            command += ["-Wl,--no-as-needed", f"-L{self.dir / folder}", f"-L{self.dir / 'other'}", f"-l{needs}"]
        if runpath:
            command += ["-Wl,--enable-new-dtags", f"-Wl,-rpath,{runpath}"]
        subprocess.run(command, check=True)
        return out

    def check(self, path: Path, *refused: str, listed: bool = False) -> subprocess.CompletedProcess:
        arguments = [arg for name in refused for arg in ("--refuse", name)] + (["--list"] if listed else [])
        return subprocess.run([sys.executable, str(TOOL), str(path), *arguments], capture_output=True, text=True)

    def test_a_refused_library_anywhere_in_the_closure_fails(self):
        self.library("lib", "leaf")
        self.library("lib", "mid", needs="leaf", runpath="$ORIGIN")
        top = self.library("lib", "top", needs="mid", runpath="$ORIGIN")
        cases = [
            ((), 0, ""),
            (("libother",), 0, ""),
            (("libleaf",), 1, "libleaf.so is loaded (needed by libmid.so)"),
            (("libmid", "libleaf"), 1, "libmid.so is loaded (needed by libtop.so)"),
        ]
        for refused, status, message in cases:
            with self.subTest(refused=refused):
                result = self.check(top, *refused)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertIn("libtop.so loads", result.stdout)

    def test_the_list_names_each_library_its_file_and_its_needer(self):
        leaf = self.library("lib", "leaf")
        mid = self.library("lib", "mid", needs="leaf", runpath="$ORIGIN")
        top = self.library("lib", "top", needs="mid", runpath="$ORIGIN")
        result = self.check(top, listed=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.splitlines()
        self.assertRegex(lines[0], r"^libtop.so loads \d+ shared libraries$")
        self.assertEqual(len(lines), 1 + int(lines[0].split()[2]))
        self.assertIn(f"  libmid.so => {mid} (needed by libtop.so)", lines)
        self.assertIn(f"  libleaf.so => {leaf} (needed by libmid.so)", lines)
        self.assertEqual(self.check(top).stdout, lines[0] + "\n")

    def test_a_runpath_serves_only_its_own_files_needs(self):
        # leaf lies where only top's runpath looks: the loader does not find it for mid.
        self.library("other", "leaf")
        self.library("lib", "mid", needs="leaf")
        top = self.library("lib", "top", needs="mid", runpath=f"$ORIGIN:{self.dir / 'other'}")
        result = self.check(top)
        self.assertEqual(result.returncode, 1)
        self.assertIn("libleaf.so is needed but not found", result.stderr)


if __name__ == "__main__":
    unittest.main()
