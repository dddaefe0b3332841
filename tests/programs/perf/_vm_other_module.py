# Helper for vm_unwinding.py: functions whose globals are this module's.
marker = "other"


def fail(n):
    if n == 0:
        raise ValueError("from other " + marker)
    return fail(n - 1)


def call_back(f):
    return f()
