#pragma once
// Fonts and text drawing need a Qt GUI application object. Programs without a window
// (lumo-cli, tests, benchmarks) call this before drawing; it creates one on the offscreen
// platform unless the environment names a platform. The application, when it exists
// already, is left alone.

namespace lumo {

void ensureGuiApplication();

} // namespace lumo
