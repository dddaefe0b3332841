// Hash maps and sets of object words.
//
// The map and set records and their operations are declared with the object
// model (py/obj.h) because dictionaries embed them; this header exists so code
// that only needs maps can say so.
#pragma once

#include "py/obj.h"
