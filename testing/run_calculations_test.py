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

# Stands in for tools/windows/wine.sh ROOT run PROGRAM ARGS: runs the program with its "Z:" paths made
# Linux paths and the script file as its standard input (the stand-in host reads no script file), its
# messages in its output as under Wine.
FAKE_WINE = textwrap.dedent('''\
    import subprocess, sys
    root, command, program, *args = sys.argv[1:]
    args = [a[2:] if a.startswith("Z:") else a for a in args]
    at = args.index("--script") + 1
    script, args[at] = args[at], "-"
    with open(script) as lines:
        sys.exit(subprocess.run([program, *args], stdin=lines, stderr=subprocess.STDOUT).returncode)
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

    def test_under_wine_a_cases_calculations_go_to_the_host_as_one_script(self):
        wine = self.folder / "wine.sh"
        wine.write_text(f"#!{sys.executable}\n" + FAKE_WINE)
        wine.chmod(0o755)
        status, out, _ = self.run_script('''\
            === shell commands first, then the calculations, and the exit status
            % exit 1
            ! echo made > made.txt; cat made.txt
            made
            > "a"
            a
            > env HOME
            @ROOT@/home
            > fail
            vellhost: it failed
            === a wrong answer
            > "b"
            not b
            === a shell command after a calculation
            > "c"
            c
            ! echo late
            late
            === a host that never ends
            > hang
            ''', "--wine", str(wine), str(self.folder), "--step-timeout", "20")
        self.assertEqual(status, 1)
        self.assertEqual(out.count("family.calc:"), 3, out)  # the first case passed
        self.assertIn("family.calc:12: > \"b\"", out)
        self.assertIn("family.calc:17: a shell command after a calculation needs vellhost's standard input", out)
        self.assertIn("family.calc:19: vellhost did not end within 20.0 s", out)
        self.assertIn("3 case(s) failed", out)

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
