#pragma once

#include "grid.h"

#include <string>
#include <vector>

// The one synthetic landscape "Wendmark" that every figure and base layer is drawn from.
struct Pt {
    double x, y; // map units
};

struct Polyline {
    std::string name;
    std::string kind;
    int order = 0;
    std::vector<Pt> pts;
};

struct Place {
    std::string name;
    int c = 0, r = 0;
    int pop = 0;
    bool seat = false; // seat of one of the 29 municipalities
};

// Land use classes of the agricultural model, in legend order.
enum Use : uint8_t {
    NoUse = 0,
    Weizen,
    Gerste,
    KMais,
    SMais,
    Raps,
    Rueben,
    Futter,
    Gruen,
    Brache,
    Wald,
    Siedl,
    UseCount
};

// Soil associations, in legend order.
enum Soil : uint8_t {
    NoSoil = 0,
    Aue,
    Gley,
    Kolluvium,
    Loess,
    Pararendzina,
    Pelosol,
    BraunerdeSst,
    Pseudogley,
    Rendzina,
    TerraFusca,
    SoilCount
};

struct Landscape {
    wgrid::FGrid elev, slope, aspect, acc; // m, degrees, compass degrees of the downslope face, cells
    wgrid::IGrid recv;                     // downstream neighbour, -1 at outlets
    wgrid::FGrid streamDist;               // m to the nearest stream
    wgrid::FGrid floorW;                   // half width of the valley floor at that stream, m
    wgrid::BGrid study, region;            // inside "gre", inside "wdmbnd"
    std::vector<Pt> greRing, wdmRing;      // closed rings
    std::vector<Place> places;             // the 29 municipalities first
    std::vector<std::string> muniNames;    // names of the 29 municipalities
    wgrid::IGrid muni;                     // municipality territory, -1 outside the study area
    wgrid::BGrid settle, forest, roadCell, stream;
    std::vector<Polyline> roads, rivers;
    wgrid::BGrid soil, use;
    wgrid::IGrid parcel;
    wgrid::FGrid precip, noiseA, noiseB;
    std::vector<float> livestock;  // GV per ha farmland, per municipality
    std::vector<float> mulchShare; // InVeKoS share of row crops under mulch seeding, per municipality
};

Landscape buildLandscape();
