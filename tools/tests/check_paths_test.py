"""The check that nothing outside base/ changes an item by a path of its own walking."""
import unittest

from support import ROOT, GeneratorTest

SOURCE = '''#include <fcntl.h>

namespace vell {

void Example(const std::string& path, int folder) {
{line}
}

}
'''


class CheckPathsTest(GeneratorTest):
    def check(self, source: str, line: str, allowed: str = ""):
        self.write(source, SOURCE.replace("{line}", line))
        self.write("allowed.txt", allowed)
        return self.generate("check_paths.py", self.dir, "--allowed", self.dir / "allowed.txt")

    def test_the_tree_changes_items_only_through_the_resolver(self):
        self.assertGenerates("check_paths.py", ROOT)

    def test_a_raw_path_change_is_refused(self):
        for line, call in (("    unlink(path.c_str());", "unlink"),
                           ("    ::rename(path.c_str(), \"b\");", "rename"),
                           ("    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)\n        return;", "mkdir"),
                           ("    symlink(\"a\", path.c_str());", "symlink"),
                           ("    truncate(path.c_str(), 0);", "truncate"),
                           ("    std::remove(path.c_str());", "remove"),
                           ("    UniqueFd fd(open(path.c_str(),\n                     O_WRONLY | O_CREAT, 0600));", "open"),
                           ("    UniqueFd fd(open(path.c_str(), O_RDWR));", "open"),
                           ("    FILE* file = fopen(path.c_str(), \"wb\");", "fopen"),
                           ("    std::filesystem::remove(path);", "std::filesystem::remove"),
                           ("    fs::create_directories(path);", "std::filesystem::create_directories"),
                           ("    std::ofstream file(path);", "ofstream"),
                           ("    renameat(AT_FDCWD, \"a\", AT_FDCWD, path.c_str());", "renameat"),
                           ("    unlinkat(folder, \"a\", 0);", "unlinkat"),
                           ("    openat(folder, \"a\", O_WRONLY | O_CREAT | O_EXCL, 0600);", "openat")):
            with self.subTest(call=call):
                result = self.check("media/example.cpp", line)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(f"media/example.cpp:6: {call} ", result.stdout)

    def test_reads_members_declarations_comments_and_resolved_folders_pass(self):
        for line in ("    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));",
                     "    FILE* file = fopen(path.c_str(), \"rb\");",
                     "    items.remove(path);",
                     "    stream->truncate(0);",
                     "    std::remove(names.begin(), names.end(), path);",
                     "    // unlink(path.c_str()) would follow a link",
                     "    const char* text = \"rename(a, b)\";",
                     "    void truncate(long) override;",
                     "    OpenPath(path, O_WRONLY | O_CREAT, 0600);",
                     "    RemoveFile(path);"):
            with self.subTest(line=line):
                result = self.check("media/example.cpp", line)
                self.assertEqual(result.returncode, 0, result.stdout)
        self.write("media/example.cpp", '#include "base/file_place.h"\n' +
                   SOURCE.replace("{line}", "    unlinkat(place.folder.Get(), place.name.c_str(), 0);"))
        self.assertGenerates("check_paths.py", self.dir, "--allowed", self.dir / "allowed.txt")

    def test_base_tests_fuzzers_and_benchmarks_are_left_out(self):
        for source in ("base/new_file_posix.cpp", "media/example_test.cpp", "files/fuzz/example.cpp",
                       "bench/example.cpp", "testing/example.h", "build/generated/example.cpp"):
            with self.subTest(source=source):
                result = self.check(source, "    unlink(path.c_str());")
                self.assertEqual(result.returncode, 0, result.stdout)
                (self.dir / source).unlink()

    def test_the_allowed_list_allows_its_entries_only_and_only_while_they_are_used(self):
        allowed = "## a heading\nmedia/example.cpp: unlink  # the reason\n"
        self.assertEqual(self.check("media/example.cpp", "    unlink(path.c_str());", allowed).returncode, 0)
        refused = self.check("media/example.cpp", "    rmdir(path.c_str());", allowed)
        self.assertEqual(refused.returncode, 1)
        self.assertIn("media/example.cpp:6: rmdir ", refused.stdout)
        self.assertIn("allowed.txt:2: media/example.cpp: unlink is allowed but not called there", refused.stdout)
        unreasoned = self.check("media/example.cpp", "    unlink(path.c_str());", "media/example.cpp: unlink\n")
        self.assertEqual(unreasoned.returncode, 1)
        self.assertIn('allowed.txt:1: an entry is "path: call  # reason"', unreasoned.stdout)


if __name__ == "__main__":
    unittest.main()
