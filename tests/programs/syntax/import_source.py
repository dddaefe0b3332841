# Source read from a file through the reader, across many buffer refills.
import _long_module
print(_long_module.total)
print(_long_module.text)
print(_long_module.v199)
try:
    _long_module.where()
except ZeroDivisionError:
    print('ZeroDivisionError')
