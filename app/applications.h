// The application each known driver directory belongs to (79 of them), as the directory
// browser names it.
#pragma once

#include <cstddef>

// The longest description: the browser's field for it.
constexpr std::size_t kApplicationNameWidth = 38;

// The description of the application a driver directory belongs to, or nullptr.
const char* ApplicationName(const char* directory);
