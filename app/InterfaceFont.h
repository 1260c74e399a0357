#pragma once

namespace app {

// Every control uses one interface font: a 9-point CJK sans-serif face, so that the
// Chinese captions fit the places the layouts give them on any desktop.
void useInterfaceFont();

// The toolkit's own texts (the OK and Cancel of its boxes, the file dialog) in
// Chinese, like the rest of the interface, whatever the system's language.
void useChineseToolkitTexts();

} // namespace app
