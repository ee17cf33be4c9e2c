#pragma once

// Puts the decoder-box panel into the input card page: ports of an IP input
// card show HisliconConfigDialog, selected and connected as the page asks.
// Call once before the main window is built.
void installDecoderPanelHooks();
