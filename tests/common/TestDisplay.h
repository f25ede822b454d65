#pragma once

namespace brtest
{
// Makes the process ready to open windows on $DISPLAY the way a host does:
// Xlib's thread support on, an X error handler that keeps the process alive
// when a request names a window another client has just destroyed (the
// plug-in's JUCE installs none; the host is expected to), and the
// window-manager atoms a bare Xvfb server lacks. Returns false without a
// display. Safe to call more than once.
bool PrepareDisplay();
// X errors seen by the handler so far.
int DisplayErrorCount();
} // namespace brtest
