// The built-in start face is drawn by the same code as the data set's start bitmap, so
// that nothing jumps when the first activation loads the file.
#include "pictures.h"

#include "faces.h"

namespace scenario {

QImage startFace()
{
    return drawFace('.', true);
}

} // namespace scenario
