// The driver's file-system needs, kept apart from the logic above them.
#pragma once

#include "module_seal.h"

// Calls `visit` for every file in the folder above the current folder whose name matches the
// link module's pattern, "media?" followed by the platform's library suffix (".so", or ".dll" as
// "..\media?.dll"), the "?" standing for one character, in the order in which the platform's
// directory search returns them. `name` is the name as found, `path` the file's path from the
// current folder. Nothing happens when the folder cannot be searched.
void ListLinkModules(void (*visit)(const char* name, const char* path, void* context),
                     void* context);

// Adds every byte of the file at `path` to `sums`, reading in blocks of up to 512 bytes until a
// read returns nothing. False when the file cannot be opened or its first read returns nothing.
bool SumFile(const char* path, ByteSums& sums);
