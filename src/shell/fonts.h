#pragma once

// Maps the Windows font names that the windows ask for onto the metric-compatible
// Liberation fonts. Call once, after the application object exists and before any window.
void installFontSubstitutions();
