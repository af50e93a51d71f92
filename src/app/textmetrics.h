#pragma once

#include <cstdio>

// The offline report of "--text-metrics": text objects laid out in the font
// named by TARVEX_TEXT_FONT ("Arial" when unset or empty), their outline
// sizes printed line by line. Creates its own GUI application object, so it
// runs only while no other exists. Returns 0.
int runTextMetrics();
// The same, written to out.
int runTextMetrics(std::FILE* out);
