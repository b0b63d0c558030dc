#pragma once

#include <filesystem>
#include <set>
#include <string>

// The names that a shared object defines in its dynamic symbol table, as `nm -D --defined-only`
// lists them.
std::set<std::string> ExportedSymbols(const std::filesystem::path& library);
