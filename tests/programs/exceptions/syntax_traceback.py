# Syntax errors carry an entry without a block name: that line ends in "\n",
# the frame that ran exec() in "\r\n".
import traceback

for src in ('x = 1 +* 2', 'a\nb c', '  x = 1'):
    try:
        exec(src)
    except SyntaxError as e:
        text = traceback.format_exception(e)[0]
        print(repr(text[text.index('\n') + 1:].split('"', 2)[2]))
