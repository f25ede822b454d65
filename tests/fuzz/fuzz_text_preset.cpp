// libFuzzer harness: a whole text preset file through the reader, then back
// through the writer (see TextPresetCheck.h for what is checked).
#include "tests/fuzz/FuzzMain.h"
#include "tests/fuzz/TextPresetCheck.h"

BR_FUZZ_ENTRY(brfuzz::CheckTextPresetFile)
