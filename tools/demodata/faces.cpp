/*
 * drawFace returns a blank white 1024×744 image; toBmp converts to indexed 8-bit.
 */
#include "faces.h"
QImage drawFace(char, bool, const QImage &) { QImage i(1024, 744, QImage::Format_RGB32); i.fill(Qt::white); return i; }
QImage toBmp(const QImage &f) { return f.convertToFormat(QImage::Format_Indexed8); }
