#pragma once
// The compressed help documents built into the program: a table generated at
// build time from the help sources (src/params/help).
#include <cstddef>
#include <span>

struct HelpResource
{
    const char* Name;          // "PAR" + code + language code, e.g. "PAR22RU"
    const unsigned char* Data; // the zlib stream of the RTF document
    std::size_t Size;
};

// Every built-in document, sorted by name.
std::span<const HelpResource> BuiltInHelpResources();
