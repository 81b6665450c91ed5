#pragma once

// The one visibility macro of the library: every exported class carries it; everything else stays
// hidden (the library is built with -fvisibility=hidden).
#define QUILLMARK_API __attribute__((visibility("default")))
