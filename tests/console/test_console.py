#!/usr/bin/env python3
"""The board's console end to end: boots build/tarnwick on a pseudo-terminal
and drives the waiting phase, the friendly prompt (line editing, history,
auto-indent, tab completion, CTRL-C, CTRL-D), paste mode and the raw prompt
with raw paste, comparing the bytes the board sends.

Usage: test_console.py [--tarnwick PATH] [unittest options]
"""
import argparse
import os
import re
import shutil
import socket
import sys
import tempfile
import time
import unittest

import pexpect

TARNWICK = None

VERSION = b"Ferrowyn Tarnwick 10.4.0-alpha.2 on 2026-09-16; nRF54H20 DK with nrf54h20"
LINE_CLEAR = b"\x1b[2K\x1b[0G"
BANNER = (LINE_CLEAR +
          b"Auto-reload is on. Simply save files over USB to run them or enter REPL to disable.\r\n"
          b"\r\n"
          b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n")
DONE = b"\r\nCode done running.\r\n"
PROMPT_BANNER = b"\r\n" + VERSION + b"\r\n>>> "
# Terminal-title updates of the status bar are not part of these checks.
TITLE = re.compile(rb"\x1b\]0;.*?\x1b\\", re.S)


class Board:
    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="tw-console-")
        env = dict(os.environ)
        env.pop("TW_LOG", None)
        env["TW_FLASH_IMAGE"] = os.path.join(self.dir, "flash.img")
        env["TW_REBOOT"] = "exit"
        self.control_path = os.path.join(self.dir, "control")
        env["TW_CONTROL"] = self.control_path
        self.child = pexpect.spawn(TARNWICK, [], env=env, timeout=10)
        self.raw = b""  # everything received, title sequences removed

    def close(self):
        if self.child.isalive():
            self.child.sendcontrol("]")
            self.child.expect(pexpect.EOF)
        shutil.rmtree(self.dir, ignore_errors=True)

    def control(self, command):
        """One command on the board's control channel; its reply line."""
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(5)
            s.connect(self.control_path)
            s.sendall(command.encode() + b"\n")
            reply = b""
            while not reply.endswith(b"\n"):
                chunk = s.recv(256)
                if not chunk:
                    break
                reply += chunk
        return reply.decode().strip()

    def send(self, data):
        if isinstance(data, str):
            data = data.encode()
        self.child.send(data)

    def until(self, marker):
        """Bytes received up to and including `marker` (title sequences removed)."""
        if isinstance(marker, str):
            marker = marker.encode()
        deadline = time.monotonic() + self.child.timeout
        while True:
            text = TITLE.sub(b"", self.raw)
            i = text.find(marker)
            if i >= 0:
                out = text[: i + len(marker)]
                self.raw = text[i + len(marker):]
                return out
            if time.monotonic() > deadline:
                raise AssertionError("no %r in %r" % (marker, text[-300:]))
            try:
                self.raw += self.child.read_nonblocking(4096, timeout=0.2)
            except pexpect.TIMEOUT:
                pass

    def quiet(self, seconds=0.3):
        """What arrives within `seconds` (nothing expected)."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            try:
                self.raw += self.child.read_nonblocking(4096, timeout=0.05)
            except pexpect.TIMEOUT:
                pass
        out, self.raw = TITLE.sub(b"", self.raw), b""
        return out

    def waiting(self):
        """Output of one code run and the waiting banner."""
        return self.until(b"Use CTRL-D to reload.\r\n")

    def to_prompt(self):
        self.waiting()
        self.send("\r")
        self.until(PROMPT_BANNER)

    def run(self, line):
        """Types a line at '>>> ' and returns what comes back up to the next '>>> '."""
        self.send(line)
        return self.until(b">>> ")


class ConsoleTest(unittest.TestCase):
    def setUp(self):
        self.board = Board()

    def tearDown(self):
        self.board.close()


class StartAndReboot(ConsoleTest):
    def test_first_boot_then_prompt(self):
        out = self.board.waiting()
        # Whatever code.py printed (a drive may hold one) comes before this.
        self.assertTrue(out.endswith(DONE + BANNER), out)
        self.assertNotIn(b"soft reboot", out)
        self.board.send("x")  # any key; it is consumed
        self.assertEqual(self.board.until(b">>> "), PROMPT_BANNER)
        self.assertEqual(self.board.run("1+2\r"), b"1+2\r\n3\r\n>>> ")

    def test_ctrl_d_soft_reboots_from_prompt_and_waiting_phase(self):
        b = self.board
        b.to_prompt()
        b.send("abc\x04")  # CTRL-D with text on the line does nothing
        self.assertEqual(b.quiet(), b"abc")
        b.send("\x03")
        self.assertEqual(b.until(b">>> "), b"\r\n>>> ")
        b.send("\x04")
        out = b.waiting()
        self.assertTrue(out.startswith(b"\r\nsoft reboot\r\n"), out)
        self.assertTrue(out.endswith(DONE + BANNER), out)
        # CTRL-D in the waiting phase runs the code again.
        b.send("\x04")
        out = b.waiting()
        self.assertTrue(out.startswith(b"soft reboot\r\n"), out)
        self.assertTrue(out.endswith(DONE + BANNER), out)

    def test_banner_again_after_the_console_reconnects(self):
        b = self.board
        b.waiting()
        self.assertEqual(b.control("ready cdc_acm_uart0 0"), "ok")
        time.sleep(0.2)
        self.assertEqual(b.control("ready cdc_acm_uart0 1"), "ok")
        self.assertEqual(b.until(b"Use CTRL-D to reload.\r\n"), BANNER)
        # A key sent while no host is attached waits; once attached again
        # it is read before the banner would be printed.
        self.assertEqual(b.control("ready cdc_acm_uart0 0"), "ok")
        time.sleep(0.2)
        b.send("x")
        self.assertEqual(b.quiet(0.3), b"")
        self.assertEqual(b.control("ready cdc_acm_uart0 1"), "ok")
        self.assertEqual(b.until(b">>> "), PROMPT_BANNER)

    def test_sys_exit_and_fresh_interpreter(self):
        b = self.board
        b.to_prompt()
        b.run("kept = 7\r")
        b.send("import sys; sys.exit(3)\r")
        out = b.waiting()
        self.assertTrue(out.startswith(b"import sys; sys.exit(3)\r\nsoft reboot\r\n"), out)
        b.send("\r")
        b.until(PROMPT_BANNER)
        out = b.run("kept\r")
        self.assertIn(b"NameError", out)


class LineEditing(ConsoleTest):
    def setUp(self):
        super().setUp()
        self.board.to_prompt()

    def test_cursor_keys_insert_and_backspace(self):
        b = self.board
        # Five lefts from the end, then insert: the tail is rewritten and the
        # cursor put back.
        out = b.run("prnt(1)" + "\x1b[D" * 5 + "i\r")
        self.assertEqual(out, b"prnt(1)" + b"\b" * 5 + b"int(1)\x1b[5D\r\n1\r\n>>> ")
        # Backspace erases to the end of the line.
        out = b.run("abcd\x7f\x08\r")
        self.assertTrue(out.startswith(b"abcd\b\x1b[K\b\x1b[K\r\n"), out)
        self.assertIn(b"NameError", out)
        # Home and end keys, delete under the cursor.
        out = b.run("xprint(5)\x1b[H\x1b[3~\x1b[F\r")
        self.assertEqual(out, b"xprint(5)" + b"\x1b[9D" + b"\x1b[Kprint(5)\x1b[8D" + b"print(5)" +
                         b"\r\n5\r\n>>> ")

    def test_more_editing_keys(self):
        # (keys typed, what comes back up to the next prompt)
        cases = [
            # CTRL-A / CTRL-E on a non-empty line, ESC O H / ESC O F.
            ("23\x01\x051\r", b"23\b\b231\r\n231\r\n>>> "),
            ("45\x1bOH6\x1bOF\r", b"45\b\b645\b\b45\r\n645\r\n>>> "),
            # ESC [ 1 ~ and ESC [ 4 ~ (home, end); unknown sequences do nothing.
            ("78\x1b[1~9\x1b[4~\x1b[Z\x1b[5~\r", b"78\b\b978\b\b78\r\n978\r\n>>> "),
            # TAB after white space indents by four spaces.
            ("1 +\t2\r".replace("+", "+ "), b"1 +     2\r\n3\r\n>>> "),
            # A two-byte character echoes once complete and is deleted whole,
            # and cursor moves count it as one column.
            ('s = "\u00e9"\x1b[D\x7f\r', b's = "\xc3\xa9"\b\b\x1b[K"\b\r\n>>> '),
            ("s\r", b"s\r\n''\r\n>>> "),
        ]
        for keys, expected in cases:
            with self.subTest(keys=keys):
                self.assertEqual(self.board.run(keys), expected)
        # CTRL-L clears the screen and shows the prompt and the line again.
        self.board.send("12\x1b[D\x0c\r")
        self.assertEqual(self.board.until(b"\r\n12\r\n>>> "), b"12\b\x1b[;H\x1b[2J>>> 12\b\r\n12\r\n>>> ")

    def test_history(self):
        b = self.board
        b.run("10\r")
        b.run("20\r")
        b.run("20\r")  # same as the newest: not added again
        out = b.run("\x1b[A\x1b[A\r")
        self.assertEqual(out, b"20\b\b10\r\n10\r\n>>> ")
        # History is now 10, 20, 10 (newest first): older than the oldest
        # stays put.
        out = b.run("\x1b[A" * 4 + "\r")
        self.assertEqual(out, b"10\b\b20\b\b10\r\n10\r\n>>> ")
        # Newer than the newest gives the empty line being typed.
        out = b.run("\x1b[A\x1b[B\x1b[B\r")
        self.assertEqual(out, b"10\b\b\x1b[K\r\n>>> ")

    def test_backspace_removes_a_whole_indent(self):
        b = self.board
        b.send("if 1:\r")
        self.assertEqual(b.until(b"...     "), b"if 1:\r\n...     ")
        b.send("\x7f")
        self.assertEqual(b.quiet(), b"\b\b\b\b\x1b[K")
        b.send("\x03")
        b.until(b">>> ")

    def test_ctrl_c_and_ctrl_b_at_the_prompt(self):
        b = self.board
        self.assertEqual(b.run("12345\x03"), b"12345\r\n>>> ")
        self.assertEqual(b.run("\x02"), b"\r\n" + PROMPT_BANNER)

    def test_crlf_and_lf_cr_give_one_line(self):
        b = self.board
        self.assertEqual(b.run("1\r\n"), b"1\r\n1\r\n>>> ")
        self.assertEqual(b.run("2\n\r"), b"2\r\n2\r\n>>> ")
        self.assertEqual(b.run("3\n"), b"3\r\n3\r\n>>> ")
        self.assertEqual(b.quiet(), b"")


class CompoundAndIndent(ConsoleTest):
    def setUp(self):
        super().setUp()
        self.board.to_prompt()

    def test_multi_line_compound_statement(self):
        b = self.board
        out = b.run("for i in range(3):\rprint(i * 2)\r\r\r\r")
        self.assertEqual(out, b"for i in range(3):\r\n...     print(i * 2)\r\n...     \r\n...     \r\n... \r\n"
                              b"0\r\n2\r\n4\r\n>>> ")

    def test_pasted_indentation_does_not_double(self):
        b = self.board
        out = b.run("def f():\r    return 42\r\r\r\r")
        self.assertTrue(out.startswith(b"def f():\r\n...     \b\b\b\x1b[K   return 42\r\n"), out)
        self.assertEqual(b.run("f()\r"), b"f()\r\n42\r\n>>> ")

    def test_space_after_no_indent_is_typed(self):
        # A continuation line with nothing to indent: a space is just a
        # space and nothing typed before is lost.
        b = self.board
        out = b.run("x = (1,\r 2)\r")
        self.assertEqual(out, b"x = (1,\r\n...  2)\r\n>>> ")
        self.assertEqual(b.run("x\r"), b"x\r\n(1, 2)\r\n>>> ")

    def test_ctrl_c_abandons_the_statement(self):
        b = self.board
        out = b.run("if 1:\rprint('no')\r\x03")
        self.assertEqual(out, b"if 1:\r\n...     print('no')\r\n...     \r\n>>> ")


class Completion(ConsoleTest):
    def setUp(self):
        super().setUp()
        self.board.to_prompt()

    def test_names_common_prefix_and_list(self):
        b = self.board
        b.run("zebra_alpha = 1\r")
        b.run("zebra_beta = 2\r")
        b.send("zeb\t")
        self.assertEqual(b.quiet(), b"zebra_")
        b.send("\t")
        self.assertEqual(b.quiet(), b"\r\n  zebra_alpha     zebra_beta\r\n>>> zebra_")
        b.send("b\t")
        self.assertEqual(b.quiet(), b"beta")
        self.assertEqual(b.run("\r"), b"\r\n2\r\n>>> ")

    def test_attributes_and_import(self):
        b = self.board
        b.send("impo\t")
        self.assertEqual(b.quiet(), b"import ")
        b.send("\t")
        listing = b.quiet()
        self.assertTrue(listing.startswith(b"\r\n  "), listing)
        self.assertTrue(listing.endswith(b"\r\n>>> import "), listing)
        names = listing.split()
        for name in (b"sys", b"gc", b"builtins"):
            self.assertIn(name, names)
        for line in listing.split(b"\r\n")[1:-1]:
            self.assertLessEqual(len(line), 64)
        b.send("sy\t")
        self.assertEqual(b.quiet(), b"sys")
        b.run("\r")
        b.send("sys.std\t")
        listing = b.quiet()
        self.assertTrue(listing.startswith(b"sys.std\r\n  std"), listing)
        b.send("\x03")
        b.until(b">>> ")
        b.send("nothing_like_this.x\t")
        self.assertEqual(b.quiet(), b"nothing_like_this.x")


class Interrupts(ConsoleTest):
    def test_ctrl_c_stops_a_loop_and_the_byte_is_not_delivered(self):
        b = self.board
        b.to_prompt()
        b.send("n = 0\r")
        b.until(b">>> ")
        b.send("while True:\rn += 1\r\r\r\r")
        b.until(b"... \r\n")
        time.sleep(0.3)
        b.send("\x03")
        out = b.until(b">>> ")
        self.assertEqual(out, b'Traceback (most recent call last):\r\n  File "<stdin>", line 2, in <module>\r\n'
                              b"KeyboardInterrupt: \r\n>>> ")
        out = b.run("n > 0\r")
        self.assertEqual(out, b"n > 0\r\nTrue\r\n>>> ")

    def test_errors_print_and_the_prompt_goes_on(self):
        b = self.board
        b.to_prompt()
        out = b.run("1/0\r")
        self.assertTrue(out.startswith(b'1/0\r\nTraceback (most recent call last):\r\n  File "<stdin>", line 1'), out)
        self.assertIn(b"ZeroDivisionError", out)
        out = b.run("class E(Exception):\rdef __str__(self): raise ValueError\r\r\r\r")
        out = b.run("raise E()\r")
        self.assertIn(b"E", out)
        self.assertEqual(b.run("6*7\r"), b"6*7\r\n42\r\n>>> ")


class Input(ConsoleTest):
    def test_input_edits_a_line_and_ctrl_c_interrupts_it(self):
        b = self.board
        b.to_prompt()
        b.send("s = input('name? ')\r")
        self.assertEqual(b.until(b"\r\nname? "), b"s = input('name? ')\r\nname? ")
        b.send("bxb\x7f\x7fob\r")
        self.assertEqual(b.until(b">>> "), b"bxb\b\x1b[K\b\x1b[Kob\r\n>>> ")
        self.assertEqual(b.run("s\r"), b"s\r\n'bob'\r\n>>> ")
        b.send("input()\r")
        b.until(b"input()\r\n")
        b.send("ab")
        self.assertEqual(b.until(b"ab"), b"ab")
        b.send("\x03")
        out = b.until(b">>> ")
        self.assertTrue(out.startswith(b"Traceback (most recent call last):\r\n"), out)
        self.assertIn(b"KeyboardInterrupt", out)
        # Bytes still queued when CTRL-C arrives are dropped with it (those
        # read before it may have been echoed); nothing reaches the prompt.
        b.send("input()\r")
        b.until(b"input()\r\n")
        b.send("lost\x03")
        out = b.until(b">>> ")
        self.assertIn(b"KeyboardInterrupt", out)
        self.assertEqual(b.run("1\r"), b"1\r\n1\r\n>>> ")


class PasteMode(ConsoleTest):
    def test_paste_runs_file_input_interactively(self):
        b = self.board
        b.to_prompt()
        b.send("\x05")
        self.assertEqual(b.until(b"=== "), b"\r\npaste mode; Ctrl-C to cancel, Ctrl-D to finish\r\n=== ")
        b.send("a = 5\rif a:\r    print(a * 3)\ra + 1\r\x04")
        out = b.until(b">>> ")
        self.assertEqual(out, b"a = 5\r\n=== if a:\r\n===     print(a * 3)\r\n=== a + 1\r\n=== \r\n15\r\n6\r\n>>> ")
        self.assertEqual(b.run("__file__\r"), b"__file__\r\n'<stdin>'\r\n>>> ")
        b.send("\x05")
        b.until(b"=== ")
        b.send("print('never')\x03")
        self.assertEqual(b.until(b">>> "), b"print('never')\r\n>>> ")


class RawMode(ConsoleTest):
    def setUp(self):
        super().setUp()
        b = self.board
        b.to_prompt()
        b.send("\x01")
        self.assertEqual(b.until(b">"), b"\r\nraw REPL; CTRL-B to exit\r\n>")

    def test_commands_errors_and_leaving(self):
        b = self.board
        b.send("print(1)\x04")
        self.assertEqual(b.until(b">"), b"OK1\r\n\x04\x04>")
        b.send("1/0\x04")
        out = b.until(b"\x04>")
        self.assertTrue(out.startswith(b"OK\x04Traceback (most recent call last):\r\n"), out)
        self.assertIn(b"ZeroDivisionError", out)
        # CTRL-C empties the buffer; nothing is echoed.
        b.send("print('lost')\x03print(2)\x04")
        self.assertEqual(b.until(b">"), b"OK2\r\n\x04\x04>")
        # A wrong raw-paste request is refused.
        b.send("\x05B\x01")
        self.assertEqual(b.until(b">"), b"R\x00>")
        b.send("\x02")
        self.assertEqual(b.until(b">>> "), b"\r\n" + PROMPT_BANNER)

    def test_ctrl_d_on_empty_buffer_soft_reboots_back_to_raw(self):
        b = self.board
        b.send("\x04")
        self.assertEqual(b.until(b">"), b"OK\r\nsoft reboot\r\nraw REPL; CTRL-B to exit\r\n>")

    def raw_paste(self, program):
        """Sends `program` with raw-paste flow control, as a host tool does:
        waits for a window grant (0x01) when its window is used up, and stops
        early when the board sends 0x04. Returns (grants, stopped, reply)."""
        b = self.board
        b.send("\x05A\x01")
        self.assertEqual(b.until(b"R\x01"), b"R\x01")
        header = b.until(b"\x01")
        self.assertEqual(header, b"\x80\x00\x01")
        window = 128
        remain = window  # the 0x01 after the size is the first window
        grants = 0
        stopped = False
        data = program.encode()
        pos = 0
        while pos < len(data) and not stopped:
            if remain == 0:
                while True:
                    c = b.child.read(1)
                    if c == b"\x01":
                        grants += 1
                        remain += window
                        break
                    if c == b"\x04":
                        stopped = True
                        break
                continue
            n = min(remain, len(data) - pos)
            b.send(data[pos:pos + n])
            pos += n
            remain -= n
        b.send("\x04")
        reply = b.until(b"\x04>")
        if stopped:
            reply = b"\x04" + reply
        return grants, stopped, reply

    def test_raw_paste_of_a_4000_byte_program(self):
        lines = []
        size = 0
        i = 0
        while size < 3950:
            line = "v%d = %d\n" % (i, i)
            lines.append(line)
            size += len(line)
            i += 1
        program = "".join(lines) + "print(v%d, %d)\n" % (i - 1, size)
        program += "#" * (4000 - len(program) - 1) + "\n"
        self.assertEqual(len(program), 4000)
        grants, stopped, reply = self.raw_paste(program)
        self.assertFalse(stopped)
        self.assertEqual(grants, 4000 // 128)
        self.assertEqual(reply, b"\x04" + ("%d %d\r\n" % (i - 1, size)).encode() + b"\x04\x04>")

    def test_raw_paste_run_time_error_does_not_hang(self):
        grants, stopped, reply = self.raw_paste("x = 1\nprint(x)\nraise ValueError(x)\n")
        self.assertTrue(reply.startswith(b"\x041\r\n\x04Traceback (most recent call last):\r\n"), reply)
        self.assertTrue(reply.endswith(b"ValueError: 1\r\n\x04>"), reply)
        # The prompt is usable at once.
        self.board.send("print(3)\x04")
        self.assertEqual(self.board.until(b">"), b"OK3\r\n\x04\x04>")

    def test_raw_paste_syntax_error_and_cancel(self):
        grants, stopped, reply = self.raw_paste("print(1\n")
        self.assertTrue(reply.startswith(b"\x04\x04Traceback"), reply)
        self.assertIn(b"SyntaxError", reply)
        # An error early in a long source: the board tells the host to stop
        # (0x04) and discards what is still sent up to the host's CTRL-D.
        grants, stopped, reply = self.raw_paste("def f(:\n" + "#" * 3000 + "\nprint('never')\n")
        self.assertTrue(stopped)
        self.assertTrue(reply.startswith(b"\x04\x04Traceback"), reply)
        self.assertIn(b"SyntaxError", reply)
        self.assertNotIn(b"never", reply)
        b = self.board
        b.send("\x05A\x01")
        b.until(b"\x80\x00\x01")
        b.send("while True: pass\n\x03")
        # Cut off while the source is read: the interrupt has no traceback.
        self.assertEqual(b.until(b"\x04>"), b"\x04\x04KeyboardInterrupt: \r\n\x04>")


def main():
    global TARNWICK
    parser = argparse.ArgumentParser()
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--tarnwick", default=os.path.join(here, "..", "..", "build", "tarnwick"))
    args, rest = parser.parse_known_args()
    TARNWICK = os.path.abspath(args.tarnwick)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
