# expect-exit: 1
# An uncaught exception raised from another: both, joined by the cause text.
class AppError(Exception):
    pass


try:
    {}['key']
except KeyError as e:
    raise AppError('wrapped') from e
