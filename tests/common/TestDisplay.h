#pragma once

namespace brtest
{
// Makes the process ready to open windows the way a host does. The process
// gets an X server of its own when Xvfb is installed (unless
// BR_TEST_SHARED_DISPLAY is set; then $DISPLAY is used), so parallel tests
// never take each other's focus or close each other's menus. Then:
// Xlib's thread support on, an X error handler that keeps the process alive
// when a request names a window another client has just destroyed (the
// plug-in's JUCE installs none; the host is expected to), and the
// window-manager atoms a bare Xvfb server lacks. Returns false without a
// display. Safe to call more than once.
bool PrepareDisplay();
// For processes that open no window: unless BR_TEST_SHARED_DISPLAY is set,
// points DISPLAY at a name no X server answers (JUCE would otherwise fall back
// to ":0.0", which may be another test's private server).
void KeepOffDisplays();
// X errors seen by the handler so far.
int DisplayErrorCount();
} // namespace brtest
