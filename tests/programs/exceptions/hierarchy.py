# The built-in exception types and their bases.
pairs = [
    (Exception, BaseException), (GeneratorExit, BaseException), (KeyboardInterrupt, BaseException),
    (SystemExit, BaseException), (ArithmeticError, Exception), (AssertionError, Exception),
    (AttributeError, Exception), (EOFError, Exception), (ImportError, Exception),
    (LookupError, Exception), (MemoryError, Exception), (NameError, Exception), (OSError, Exception),
    (RuntimeError, Exception), (StopAsyncIteration, Exception), (StopIteration, Exception),
    (SyntaxError, Exception), (TypeError, Exception), (ValueError, Exception), (Warning, Exception),
    (OverflowError, ArithmeticError), (ZeroDivisionError, ArithmeticError), (IndexError, LookupError),
    (KeyError, LookupError), (ConnectionError, OSError), (TimeoutError, OSError),
    (BrokenPipeError, ConnectionError), (NotImplementedError, RuntimeError),
    (IndentationError, SyntaxError), (UnicodeError, ValueError), (FutureWarning, Warning),
]
for sub, base in pairs:
    print(sub.__name__, issubclass(sub, base), issubclass(base, sub), issubclass(sub, BaseException))

# Matching in except clauses follows the bases.
for exc in (BrokenPipeError, ZeroDivisionError, KeyError, IndentationError):
    try:
        raise exc('m')
    except (OSError, ArithmeticError) as e:
        print('os/arith', type(e).__name__)
    except LookupError as e:
        print('lookup', type(e).__name__)
    except Exception as e:
        print('other', type(e).__name__)
print(issubclass(KeyboardInterrupt, Exception), issubclass(SystemExit, Exception))
# The auto-reload exception is not an Exception, so "except Exception" lets it through.
print(issubclass(ReloadException, BaseException), issubclass(ReloadException, Exception))
