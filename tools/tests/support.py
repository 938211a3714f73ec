"""Running a generator as the build runs it, on tables written by the test."""
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

TOOLS = Path(__file__).resolve().parents[1]
ROOT = TOOLS.parent
sys.path.insert(0, str(TOOLS))


class GeneratorTest(unittest.TestCase):
    def setUp(self):
        self.dir = Path(self.enterContext(tempfile.TemporaryDirectory()))

    def write(self, name: str, text: str) -> Path:
        path = self.dir / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")
        return path

    def generate(self, script: str, *arguments) -> subprocess.CompletedProcess:
        return subprocess.run([sys.executable, str(TOOLS / script), *map(str, arguments)], capture_output=True,
                              text=True)

    def assertGenerates(self, script: str, *arguments):
        result = self.generate(script, *arguments)
        self.assertEqual(result.returncode, 0, result.stderr)

    def assertRefuses(self, script: str, *arguments, message: str):
        result = self.generate(script, *arguments)
        self.assertEqual(result.returncode, 1)
        self.assertIn(message, result.stderr)

    def read(self, name: str) -> str:
        return (self.dir / name).read_text(encoding="utf-8")
