#pragma once

namespace app {

// Every control uses one interface font: a 9-point CJK sans-serif face, so that the
// Chinese captions fit the places the layouts give them on any desktop.
void useInterfaceFont();

} // namespace app
