// Safe file-name parts made from names that come from outside (receiver names, log names).
#pragma once

#include <string>
#include <string_view>

// The name as one file-name part that cannot lead out of the folder it is joined to: '/', '\\',
// ':' and control characters become '_', and a name made only of dots becomes "_". An empty name
// stays empty.
std::string SafeFileName(std::string_view name);
