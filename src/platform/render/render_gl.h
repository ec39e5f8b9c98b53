// Internal to the render area: the OpenGL ES 3 headers. Never included by a header logic sees.
#pragma once

#include <GLES3/gl3.h>
