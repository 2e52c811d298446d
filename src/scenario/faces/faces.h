#pragma once

#include <QImage>

// The face bitmaps of the imitated scenario software "LAMOS Szenario-Manager": its main window
// at 1024 x 744 pixels, with the menu titles and start dialog buttons where the scenario
// window's image buttons lie. type: '.' start face, 'P' prices and costs, 'F' biotope area,
// 'T' tillage technique. An inactive face has a grey title bar. thumb, if given, is the small
// land use map shown in the scenario faces.
QImage drawFace(char type, bool active, const QImage &thumb = QImage());

// The face as a 256-colour image, as the bitmaps are stored.
QImage toBmp(const QImage &face);
