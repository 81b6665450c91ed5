#pragma once

// Classes keep default visibility so that their type information is shared across libraries.
#define PELLOX_API __attribute__((visibility("default")))
