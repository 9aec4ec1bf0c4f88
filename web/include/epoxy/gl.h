// The browser build's stand-in for libepoxy's header: WebGL 2 is OpenGL ES
// 3.0, whose entry points the platform's own GLES 3 header declares and its
// GL library binds (no loader needed).
#pragma once

#include <GLES3/gl3.h>
