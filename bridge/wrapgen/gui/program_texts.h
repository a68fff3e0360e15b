// The program's language resource library, loaded once at start, and the texts the
// generator writes into its files from it (the same numbers as the console front end's).
#pragma once

#include <windows.h>

#include <string>

#include "wrapgen/output_file.h"

namespace wrapgenui {

HMODULE Texts();
void SetTexts(HMODULE texts);
std::string Text(UINT id);

void LoadGenerationTexts(wrapgen::GenerationTexts& texts);

}  // namespace wrapgenui
