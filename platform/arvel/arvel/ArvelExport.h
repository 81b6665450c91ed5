#pragma once

// On ELF the same attribute serves building and using the library: classes keep default visibility,
// so their type information is shared across libraries even when a user builds with hidden visibility.
#define ARVEL_API __attribute__((visibility("default")))

#define ARVEL_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
