#pragma once

#include <QIcon>

namespace app {

// The program's own icon: one 108 x 128 image, 32 bits per pixel, drawn at build time
// from the SVG that the installed icons are made of.
QIcon windowIcon();

} // namespace app
