// libFuzzer harness: a value text through every unit's parser, the number
// scanner and the formatters (see UnitParserCheck.h for what is checked).
#include "tests/fuzz/FuzzMain.h"
#include "tests/fuzz/UnitParserCheck.h"

BR_FUZZ_ENTRY(brfuzz::CheckUnitParsers)
