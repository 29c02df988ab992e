#pragma once
#include <QString>

// Whether a window can be shown: the decision between the window and an unattended run.
namespace Escritorio {

// True when the environment names a display (Linux) or always (Windows: there is always a desktop).
bool hay();

// Empty when the display that Qt would use answers; otherwise which one and why it does not.
// Found before Qt starts, which would abort on a display that is gone.
QString queNoResponde();

} // namespace Escritorio
