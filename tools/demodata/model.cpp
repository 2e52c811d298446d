#include "model.h"

#include "rasterops.h"
#include "rng.h"

#include <algorithm>
#include <cmath>

using namespace wgrid;

namespace {

constexpr int N = W * H;
constexpr double Pi = 3.14159265358979;

// Per land use class (index = Use).
constexpr float CropC[UseCount] = {0, .10f, .10f, .37f, .40f, .10f, .30f, .02f, .004f, .02f, .001f, 0};
constexpr float MulchC[UseCount] = {0, .07f, .07f, .12f, .14f, .07f, .10f, .02f, .004f, .02f, .001f, 0};
constexpr float OrgFactor[UseCount] = {0, .6f, .7f, 1.2f, 1.6f, .6f, 1.0f, 1.0f, 1.3f, 0, 0, 0};
constexpr float Surplus[UseCount] = {0, 38, 32, 55, 62, 68, 25, 15, 22, 6, 0, 0};
constexpr float Mineral[UseCount] = {0, 170, 140, 120, 100, 170, 110, 40, 90, 0, 0, 0};
// K factor of the soil associations (index = Soil).
constexpr float SoilK[SoilCount] = {0, .35f, .30f, .42f, .48f, .40f, .25f, .20f, .34f, .18f, .28f};
// Seepage correction of the soil associations, mm a year.
constexpr float SoilSeep[SoilCount] = {0, -20, -60, 0, 10, 20, -40, 35, -50, 45, 15};

bool isArable(uint8_t u)
{
    return (u >= Weizen && u <= Futter) || u == Brache;
}
bool isFarm(uint8_t u)
{
    return u >= Weizen && u <= Gruen;
}

double lsFactor(float slopeDeg, float acc)
{
    double s = std::sin(slopeDeg * Pi / 180);
    double len = std::min(250.0, 50.0 * std::sqrt(double(acc))); // field borders cut the slope length
    double m = slopeDeg > 2.9 ? 0.5 : (slopeDeg > 1.7 ? 0.4 : 0.3);
    return std::pow(len / 22.13, m) * (65.41 * s * s + 4.56 * s + 0.065);
}

} // namespace

Model buildModel(const Landscape &L)
{
    Model M;
    for (int i = 0; i < N; ++i) {
        M.agri[i] = L.study[i] && isFarm(L.use[i]);
        M.arable[i] = L.study[i] && isArable(L.use[i]);
    }

    // The 1987 satellite scene: the same landscape, forest split by type, orchards around the
    // villages, water, and the speckle of a per-pixel classification.
    FGrid toSettle = rasterops::distance(L.settle);
    for (int i = 0; i < N; ++i) {
        if (!L.study[i])
            continue;
        uint8_t u = L.use[i], v;
        double n = L.noiseA[i], h = L.noiseB[i];
        if (u == Siedl)
            v = 7;
        else if (L.stream[i] && L.acc[i] > 20000)
            v = 8;
        else if (u == Wald)
            v = (n + (L.elev[i] - 360) / 200 > 0.15) ? 6 : (n < -0.15 ? 4 : 5);
        else if (u == Gruen)
            v = (toSettle[i] < 300 && L.slope[i] > 3 && n > -0.1) ? 3 : 2;
        else
            v = u == Futter || u == Brache ? (h < 0.5 ? 2 : 1) : 1;
        if (v <= 2 && h > 0.965)
            v = v == 1 ? 2 : 1;
        if (v >= 4 && v <= 6 && h > 0.98)
            v = uint8_t(4 + int(h * 1000) % 3);
        M.lu87[i] = v;
    }

    // Mapped biotopes.
    for (int i = 0; i < N; ++i) {
        if (!L.study[i])
            continue;
        int c = i % W, r = i / W;
        uint8_t u = L.use[i], s = L.soil[i], b = 0;
        double n = L.noiseA[i], h = L.noiseB[i];
        bool edge =
            (c + 1 < W && L.parcel[i] != L.parcel[i + 1]) || (r + 1 < H && L.parcel[i] != L.parcel[i + W]);
        bool south = L.aspect[i] > 120 && L.aspect[i] < 240;
        if (u == Siedl)
            b = 0;
        else if (L.stream[i] && u != Wald && n > -0.3 && h < 0.7)
            b = 3;
        else if ((s == Gley || s == Aue) && u == Gruen && n > 0.22)
            b = 4;
        else if ((s == Rendzina || s == Pararendzina) && L.slope[i] > 8 && south && u != Wald && n > -0.15)
            b = 5;
        else if (u == Gruen && toSettle[i] > 0 && toSettle[i] < 350 && L.slope[i] > 2.5 && n > 0.0)
            b = 6;
        else if (u == Wald && L.slope[i] > 14 && L.streamDist[i] < 250 && n > 0.1)
            b = 7;
        else if (edge && u != Wald && L.slope[i] > 3 && L.slope[i] < 14 && n > 0.05 && h < 0.55)
            b = 2;
        M.biotope[i] = b;
    }

    // Erosion factors (ABAG): rain from summer precipitation, soil, relief, cover.
    std::vector<int> parcelCells(size_t(*std::max_element(L.parcel.v.begin(), L.parcel.v.end()) + 1), 0);
    std::vector<int> parcelCalc(parcelCells.size(), 0);
    for (int i = 0; i < N; ++i) {
        ++parcelCells[L.parcel[i]];
        parcelCalc[L.parcel[i]] += L.soil[i] == Rendzina || L.soil[i] == Pararendzina;
    }
    for (int i = 0; i < N; ++i) {
        if (!L.study[i])
            continue;
        uint8_t u = L.use[i];
        M.R[i] = float(0.141 * 0.42 * L.precip[i] - 1.48);
        M.K[i] = SoilK[L.soil[i]] * float(1 + 0.12 * L.noiseA[i]);
        M.LS[i] = float(lsFactor(L.slope[i], L.acc[i]));
        M.C[i] = CropC[u] * float(0.9 + 0.2 * L.noiseB[i]);
        M.C87[i] = isArable(u) ? 0.55f * M.C[i] + 0.45f * 0.17f : M.C[i];
        int m = L.muni[i];
        uint64_t pid = uint64_t(L.parcel[i]);
        double pick = hashUnit(int64_t(pid), 7, 1201);
        bool rowCrop = u == KMais || u == SMais || u == Rueben;
        M.mulch[i] = m >= 0 && ((rowCrop && pick < L.mulchShare[m] * 1.4) ||
                                ((u == Weizen || u == Raps) && pick < L.mulchShare[m] * 0.3));
        M.Cmulch[i] = M.mulch[i] ? MulchC[u] * float(0.9 + 0.2 * L.noiseB[i]) : M.C[i];
        double base = M.R[i] * M.K[i] * M.LS[i];
        M.A525[i] = float(base * M.C[i]);
        M.A526[i] = float(base * M.Cmulch[i]);
        M.A524[i] = float(base * M.C87[i]);
        // Scenario T: mulch seeding on every arable cell that is not mulched yet and loses more
        // than the tolerable 7.5 t/ha; cells already mulched keep their tillage.
        M.scenMulch[i] = M.A526[i] > 7.5f && !M.mulch[i] && MulchC[u] < CropC[u];
        M.Cscen[i] = M.scenMulch[i] ? MulchC[u] * float(0.9 + 0.2 * L.noiseB[i]) : M.Cmulch[i];
        M.Ascen[i] = float(base * M.Cscen[i]);
        // Scenario F: farmland on the sites of the dialog (south-facing, mostly shallow calcareous
        // soils) and the cells the streams run through is given up for biotopes.
        double share = double(parcelCalc[L.parcel[i]]) / parcelCells[L.parcel[i]];
        bool expo = L.aspect[i] >= 112.5 && L.aspect[i] <= 247.5;
        M.developSite[i] = isFarm(u) && share >= 0.5 && expo && L.slope[i] > 8;
        M.develop[i] = M.developSite[i] || (isFarm(u) && L.stream[i]);
    }

    // Livestock: each municipality's herd kept on its farms in its villages, then a kernel
    // density estimate.
    std::vector<double> agHa(29, 0);
    for (int i = 0; i < N; ++i)
        if (L.muni[i] >= 0 && M.agri[i])
            agHa[L.muni[i]] += 0.25;
    M.muniGv.assign(L.livestock.begin(), L.livestock.end());
    std::vector<double> weight(29, 0);
    std::vector<int> placeMuni(L.places.size(), -1);
    for (size_t k = 0; k < L.places.size(); ++k) {
        int m = L.muni(L.places[k].c, L.places[k].r);
        placeMuni[k] = m;
        if (m >= 0)
            weight[m] += std::sqrt(double(L.places[k].pop));
    }
    FGrid splat;
    for (size_t k = 0; k < L.places.size(); ++k) {
        int m = placeMuni[k];
        if (m < 0 || weight[m] <= 0)
            continue;
        double gv = L.livestock[m] * agHa[m] * std::sqrt(double(L.places[k].pop)) / weight[m];
        splat(L.places[k].c, L.places[k].r) += float(gv * 400); // per km² of one cell
    }
    M.gvDensity = rasterops::blur(splat, 22);
    FGrid farmShare;
    for (int i = 0; i < N; ++i)
        farmShare[i] = M.agri[i];
    farmShare = rasterops::blur(farmShare, 22);
    for (int i = 0; i < N; ++i) {
        if (!L.study[i])
            continue;
        double lf = std::max(0.08, double(farmShare[i])) * 100; // ha farmland per km²
        M.gvPerHa[i] = float(std::clamp(M.gvDensity[i] / lf, 0.05, 3.5));
    }

    // Nitrogen: manure follows livestock and crop, the balance follows manure and crop.
    for (int i = 0; i < N; ++i) {
        if (!L.study[i])
            continue;
        uint8_t u = L.use[i];
        double n = L.noiseA[i], h = L.noiseB[i];
        double org = M.gvPerHa[i] * 62 * OrgFactor[u] * (0.85 + 0.3 * h);
        M.orgN[i] = float(org);
        // Five years of the rotation: the crop of this year and four of its usual successors.
        double sum = org;
        for (int y = 1; y < 5; ++y) {
            double f = isArable(u) ? 0.55 + 0.9 * hashUnit(L.parcel[i], y, 1301) : OrgFactor[u];
            sum += M.gvPerHa[i] * 62 * f * (0.85 + 0.3 * hashUnit(i, y, 1302));
        }
        M.orgN5[i] = float(sum);
        double saldo = u == Wald ? 5 + 4 * n : (u == Siedl ? 0 : Surplus[u] + 0.55 * org + 12 * n);
        M.nSaldo[i] = float(saldo);
        // The N tax makes mineral N dear: farms credit their manure against it, so the surplus
        // falls most where much livestock is kept and the surplus was high.
        double cut = isFarm(u) ? Mineral[u] * (0.015 + 0.01 * h) + 0.25 * org * std::min(1.0, org / 100) : 0;
        M.nSaldoTax[i] = float(saldo - cut);
        double et = u == Wald ? 545 : (u == Gruen ? 505 : (u == Siedl ? 380 : 470));
        double sw = L.precip[i] - et - 0.25 * (L.precip[i] - 750) + SoilSeep[L.soil[i]] + 15 * n;
        if (u == Siedl)
            sw *= 0.55;
        M.seepage[i] = float(std::max(60.0, sw));
        auto conc = [&](double s, double frac, double baseLoad) {
            return float((frac * std::max(0.0, s) + baseLoad) * 443.0 / M.seepage[i]);
        };
        M.no3Worst[i] = conc(saldo, 0.85, 3);
        M.no3Best[i] = conc(saldo, 0.45, 2);
        M.no3TaxWorst[i] = conc(M.nSaldoTax[i], 0.85, 3);
        // Mulch seeding with a catch crop holds back some nitrate over winter.
        double hold = M.scenMulch[i] ? 0.84 : 1.0;
        M.no3ScenWorst[i] = float(M.no3Worst[i] * hold);
        M.no3ScenBest[i] = float(M.no3Best[i] * hold);
    }

    // Sediment reaching the waters: soil loss of arable land near a stream, and the
    // phosphorus it carries.
    for (int i = 0; i < N; ++i) {
        if (!L.study[i])
            continue;
        double sdr = std::exp(-L.streamDist[i] / 130.0);
        M.eutro[i] = M.arable[i] ? float(M.A526[i] * sdr) : 0.f;
        M.eutroScen[i] = M.arable[i] ? float(M.Ascen[i] * sdr) : 0.f;
        double pc = 0.75 * 1.6 * (0.9 + 0.2 * L.noiseB[i]); // kg P per t of eroded soil
        M.pLoss[i] = M.arable[i] ? float(M.A526[i] * pc) : 0.f;
        M.pLossScen[i] = M.arable[i] ? float(M.Ascen[i] * pc) : 0.f;
    }
    return M;
}
