// The driver's file-system needs, kept apart from the logic above them.
#pragma once

#include "module_seal.h"

// Calls `visit` for every entry of `folder` (a path relative to the current folder), in the order
// in which the directory returns them. Nothing happens when the folder cannot be listed.
void ListFolder(const char* folder, void (*visit)(const char* name, void* context), void* context);

// Adds every byte of the file at `path` to `sums`, reading in blocks of up to 512 bytes until a
// read returns nothing. False when the file cannot be opened or its first read returns nothing.
bool SumFile(const char* path, ByteSums& sums);
