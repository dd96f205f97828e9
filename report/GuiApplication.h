#pragma once
// Fonts and text drawing need a Qt GUI application object. Programs without a window
// (lumo-cli, tests, benchmarks) call this before drawing; it creates one on the offscreen
// platform unless the environment names a platform (the environment is not changed). The
// application, when it exists already, is left alone. Call it on one thread before drawing
// on several.

namespace lumo {

void ensureGuiApplication();

} // namespace lumo
