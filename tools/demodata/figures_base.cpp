#include "figure.h"
#include "landscape.h"

using namespace wgrid;

std::vector<Figure> baseFigures(const Landscape &L)
{
    std::vector<Figure> v;
    Figure u;
    u.ref = "442";
    u.title = "Nutzung";
    u.legend = {{230, 190, 60, "Winterweizen"}, {245, 225, 140, "Gerste"}, {240, 150, 40, "Körnermais"},
                {200, 90, 30, "Silomais"},      {250, 250, 0, "Raps"},     {170, 60, 140, "Zuckerrüben"},
                {160, 200, 90, "Ackerfutter"},  {90, 170, 70, "Grünland"}, {205, 205, 170, "Stilllegung"},
                {20, 100, 40, "Wald"},          {200, 50, 50, "Siedlung"}};
    for (int i = 0; i < W * H; ++i)
        u.data[i] = L.study[i] ? L.use[i] : 0;
    v.push_back(u);
    Figure s;
    s.ref = "321";
    s.title = "Boden";
    s.legend = {{120, 170, 220, "Aue"}, {70, 110, 200, "Gley"}, {200, 170, 120, "Kolluvisol"},
                {240, 210, 120, "Parabraunerde Löss"}, {230, 160, 90, "Pararendzina"},
                {170, 120, 90, "Pelosol"}, {210, 130, 130, "Braunerde Sst"}, {150, 150, 200, "Pseudogley"},
                {180, 180, 180, "Rendzina"}, {200, 100, 60, "Terra fusca"}};
    for (int i = 0; i < W * H; ++i)
        s.data[i] = L.study[i] ? L.soil[i] : 0;
    v.push_back(s);
    return v;
}
