#pragma once

#include "landscape.h"

// The landscape model's quantities per cell, from which the figures are classified. Scenario
// "P" is the nitrogen tax, "F" the withdrawal of land for biotopes, "T" mulch seeding.
struct Model {
    wgrid::BGrid agri;        // farmland (arable or grassland, not set aside)
    wgrid::BGrid arable;      // arable land including set-aside
    wgrid::BGrid lu87;        // satellite classification 1987
    wgrid::BGrid biotope;     // mapped biotope class, 0 none
    wgrid::BGrid mulch;       // mulch seeding reported by InVeKoS
    wgrid::BGrid develop;     // biotope development area of scenario F
    wgrid::BGrid developSite; // the part of it chosen by exposition and soil
    wgrid::BGrid scenMulch;   // mulch seeding added by scenario T
    wgrid::FGrid R, K, LS, C, C87, Cmulch, Cscen;
    wgrid::FGrid A524, A525, A526, Ascen; // soil loss, t/ha and year
    wgrid::FGrid gvDensity;               // livestock units per km², kernel estimate
    wgrid::FGrid gvPerHa;                 // livestock units per ha farmland
    wgrid::FGrid orgN, orgN5;             // organic N, kg/ha a year and summed over five years
    wgrid::FGrid nSaldo, nSaldoTax;       // N balance, kg/ha and year
    wgrid::FGrid seepage;                 // mm a year
    wgrid::FGrid no3Worst, no3Best, no3TaxWorst, no3ScenWorst, no3ScenBest; // mg/l
    wgrid::FGrid eutro, eutroScen; // sediment reaching the waters, t/ha and year
    wgrid::FGrid pLoss, pLossScen; // phosphorus with sediment, kg/ha and year
    std::vector<float> muniGv;     // livestock units per ha farmland of each municipality
};

Model buildModel(const Landscape &L);
