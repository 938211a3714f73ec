#!/usr/bin/env python3
"""The calculation scripts' driver against a stand-in for vellhost: it finds wrong answers, --update writes
the right ones, and the sandbox, the options and the setup reach every case."""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

DRIVER = Path(__file__).resolve().parent / "run_calculations.py"

# Echoes each calculation and answers it: a text literal with its text, "env NAME" with the variable,
# "args" with its options, "fail" by ending with status 1; "hang" never answers, "linger" makes it stay
# after its input ends. It writes its process id to $FAKE_HOST_PID_FILE when that is set.
FAKE_HOST = textwrap.dedent('''\
    import os, sys, time
    args = sys.argv[1:]
    if "FAKE_HOST_PID_FILE" in os.environ:
        with open(os.environ["FAKE_HOST_PID_FILE"], "w") as f:
            f.write(str(os.getpid()))
    linger = False
    for line in sys.stdin:
        line = line.rstrip("\\n")
        print("> " + line, flush=True)
        if line == "fail":
            print("vellhost: -:3: it failed", file=sys.stderr, flush=True)
            sys.exit(1)
        if line.startswith('"'):
            print(line.strip('"'), flush=True)
        elif line.startswith("env "):
            print(os.environ.get(line[4:], ""), flush=True)
        elif line == "args":
            print(" ".join(args[args.index("--bundle") + 2:]), flush=True)
        elif line == "hang":
            time.sleep(600)
        elif line == "linger":
            linger = True
    if linger:
        time.sleep(600)
    ''')

# Stands in for tools/windows/wine.sh ROOT attach|attach-32|check-32 [PROGRAM ARGS]: notes the command in
# ROOT/commands, runs the program with its "Z:" paths made Linux paths on the caller's input and output, and
# answers check-32 as a kernel without 32-bit programs does when FAKE_NO_32_BIT is set.
FAKE_WINE = textwrap.dedent('''\
    import os, sys
    root, command, *rest = sys.argv[1:]
    with open(os.path.join(root, "commands"), "a") as commands:
        commands.write(command + "\\n")
    if command == "check-32":
        if os.environ.get("FAKE_NO_32_BIT"):
            print("Skipped: this machine's kernel runs no 32-bit programs")
            sys.exit(77)
        sys.exit(0)
    # cmd /c set TEMP=FOLDER&& set TMP=FOLDER&& PROGRAM ARGS...: the program with those variables
    if rest[:2] == ["cmd", "/c"]:
        words = rest[2:]
        while words[0] == "set":
            name, _, value = words[1].removesuffix("&&").partition("=")
            os.environ[name] = value
            words = words[2:]
        rest = [words[0][2:].replace("\\\\", "/"), *words[1:]]
    program, *args = rest
    os.execv(program, [program, *(a[2:] if a.startswith("Z:") else a for a in args)])
    ''')


class Driver(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp())
        host = self.folder / "vellhost"
        host.write_text(f"#!{sys.executable}\n" + FAKE_HOST)
        host.chmod(0o755)
        self.host = host

    def tearDown(self):
        subprocess.run(["rm", "-rf", str(self.folder)], check=True)

    def run_script(self, text, *options, env=None):
        script = self.folder / "family.calc"
        script.write_text(textwrap.dedent(text))
        run = subprocess.run([sys.executable, str(DRIVER), "--vellhost", str(self.host), "--bundle",
                              str(self.folder), *options, str(script)], capture_output=True, text=True,
                             env={**os.environ, **(env or {})})
        self.stderr = run.stderr
        return run.returncode, run.stdout, script.read_text()

    def test_matching_answers_pass_and_wrong_ones_fail(self):
        status, out, _ = self.run_script('''\
            > "a"
            a
            === one
            > "b"
            b
            > "c"
            c
            ''')
        self.assertEqual((status, out), (0, ""))
        status, out, _ = self.run_script('''\
            === one
            > "b"
            not b
            ''')
        self.assertEqual(status, 1)
        self.assertIn("family.calc:2", out)
        self.assertIn("1 case(s) failed", out)

    def test_an_answer_missing_a_line_or_with_one_too_many_fails(self):
        for answer in ("", "b\nb"):
            status, _, _ = self.run_script(f'=== one\n> "b"\n{answer}\n')
            self.assertEqual(status, 1, answer)

    def test_wildcards_the_sandbox_and_shell_steps(self):
        status, out, _ = self.run_script('''\
            ! printf 'x\\n' > here.txt
            === one
            > env HOME
            @ROOT@/home
            > "long answer"
            long @ANY@
            ! cat here.txt; ls Volumes
            x
            Data
            ''')
        self.assertEqual((status, out), (0, ""))

    def make_wine(self):
        wine = self.folder / "wine.sh"
        wine.write_text(f"#!{sys.executable}\n" + FAKE_WINE)
        wine.chmod(0o755)
        return wine

    def commands(self):
        return (self.folder / "commands").read_text().split()

    def test_under_wine_steps_run_in_order_with_the_windows_forms_of_paths(self):
        wine = self.make_wine()
        status, out, _ = self.run_script('''\
            % windows /Linux@ROOT@ /Z:@ROOT@
            === calculations, their answers and the options take the Windows forms; shell commands do not
            % env WHERE=file:/Linux@ROOT@/in.wav
            % exit 1
            > "/Linux@ROOT@/a.wav"
            /Z:@ROOT@/a.wav
            > "/Z:@ROOT@/b.wav"
            /Linux@ROOT@/b.wav
            ! echo /Linux@ROOT@ > said.txt; cat said.txt
            /Linux@ROOT@
            > env WHERE
            file:/Z:@ROOT@/in.wav
            > env TEMP
            Z:@ROOT@
            ! echo after
            after
            > fail
            vellhost: it failed
            === a wrong answer
            > "b"
            not b
            ''', "--wine", str(wine), str(self.folder), "--step-timeout", "20")
        self.assertEqual(status, 1)
        self.assertEqual(out.count("family.calc:"), 1, out)  # the first case passed
        self.assertIn("family.calc:20: > \"b\"", out)
        self.assertEqual(self.commands(), ["attach", "attach"])

    def test_under_wine_a_32_bit_agent_is_skipped_where_none_runs(self):
        wine = self.make_wine()
        script = '''\
            === one
            > "a"
            a
            '''
        self.assertEqual(self.run_script(script, "--wine", str(wine), str(self.folder), "--wine-32")[:2],
                         (0, ""))
        self.assertEqual(self.commands(), ["check-32", "attach-32"])
        status, out, _ = self.run_script(script, "--wine", str(wine), str(self.folder), "--wine-32",
                                         env={"FAKE_NO_32_BIT": "1"})
        self.assertEqual((status, out), (77, "Skipped: this machine's kernel runs no 32-bit programs\n"))
        self.assertEqual(self.commands(), ["check-32", "attach-32", "check-32"])

    def test_update_leaves_the_windows_forms_out_of_the_script(self):
        wine = self.make_wine()
        script = '''\
            % windows /Linux /Z:
            === one
            > "/Linux/a"
            old
            '''
        status, out, text = self.run_script(script, "--wine", str(wine), str(self.folder), "--update")
        self.assertEqual(status, 1)
        self.assertIn("--update does not run under Wine a case with Windows forms", out)
        self.assertEqual(text, textwrap.dedent(script))

    def test_options_environment_and_exit_status(self):
        status, out, _ = self.run_script('''\
            % --zoom 200
            === one
            % env CHOSEN=@ROOT@/x
            % exit 1
            > args
            --zoom 200 --script -
            > env CHOSEN
            @ROOT@/x
            > fail
            vellhost: it failed
            ''')
        self.assertEqual((status, out), (0, ""))
        status, out, _ = self.run_script('''\
            === one
            > fail
            vellhost: it failed
            ''')
        self.assertEqual(status, 1)
        self.assertIn("ended with 1, not 0", out)

    def test_a_host_that_hangs_is_stopped_with_a_clear_message(self):
        pid_file = self.folder / "pid"
        # The limit leaves a loaded machine the time to start the fake host before its first answer.
        for step, message in (("hang", "no answer within 5.0 s to 'hang'"),
                              ("linger", "vellhost did not end within 5.0 s")):
            status, _, _ = self.run_script(f"=== one\n> {step}\n", "--step-timeout", "5",
                                           env={"FAKE_HOST_PID_FILE": str(pid_file)})
            self.assertEqual(status, 1, step)
            self.assertIn(message, self.stderr, step)
            with self.assertRaises(ProcessLookupError, msg=f"{step}: the host is left running"):
                os.kill(int(pid_file.read_text()), 0)

    def test_update_writes_the_answers_and_keeps_the_rest(self):
        status, out, text = self.run_script('''\
            # a comment
            === one
            > "new"
            old
            > "kept"
            @ANY@

            === two
            > "x"
            ''', "--update")
        self.assertEqual(status, 0)
        self.assertEqual(out, f"{self.folder / 'family.calc'}: updated\n")
        self.assertEqual(text, textwrap.dedent('''\
            # a comment
            === one
            > "new"
            new
            > "kept"
            @ANY@

            === two
            > "x"
            x
            '''))

    def test_cases_that_need_the_agent_are_left_out_in_process(self):
        script = '''\
            === one
            % needs agent
            > "a"
            b
            '''
        self.assertEqual(self.run_script(script)[0], 1)
        self.assertEqual(self.run_script(script, "--in-process")[:2], (0, ""))


if __name__ == "__main__":
    os.environ.pop("VELLARION_ANSWERS", None)
    unittest.main()
