#pragma once

// Registers the display widgets' compiled-in resources (style templates and
// shaders). kr_widgets is a static library, so its resources must be
// initialised explicitly; safe to call any number of times.
void initDisplayResources();
