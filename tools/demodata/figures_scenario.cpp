// Figures of section 5.3 and the result maps of the scenario window.

#include "figkit.h"
#include "rng.h"

using namespace figkit;
using figure::classify;

namespace {

std::vector<LegendEntry> criticalLegend()
{
    return {{200, 20, 30, "über 7,5 t/ha, kritisch"},
            {250, 170, 60, "5 bis 7,5 t/ha"},
            {250, 240, 190, "unter 5 t/ha"},
            Grey,
            Town};
}

uint8_t criticalClass(const Landscape &L, const Model &M, int i, float a)
{
    if (L.use[i] == Siedl)
        return 5;
    if (!M.arable[i])
        return 4;
    return a > 7.5f ? 1 : (a > 5 ? 2 : 3);
}

} // namespace

std::vector<Figure> scenarioFigures(const Landscape &L, const Model &M)
{
    std::vector<Figure> v;

    Figure f = make("5311", "N-Saldo, Ausgangszustand", "Landschaftsmodell", "kg N/ha und Jahr", "1995",
                    {"Stickstoffbilanz der", "Flächen: Zufuhr aus", "Dünger, Wirtschaftsdünger",
                     "und Deposition minus", "Abfuhr mit der Ernte."},
                    {"Der N-Saldo ist der Überschuss der Stickstoffzufuhr über die Abfuhr mit dem Erntegut.",
                     "Er ist auf den Flächen mit viel Wirtschaftsdünger und auf Raps und Mais am höchsten.",
                     "Wald erhält nur den Eintrag aus der Luft."},
                    saldoLegend());
    fill(f, L, [&](int i) { return saldoClass(L, i, M.nSaldo[i]); });
    v.push_back(std::move(f));

    f = make("5312", "Wirkung N-Steuer: N-Saldo", "Szenario Preise/Kosten", "kg N/ha und Jahr", "Szenario",
             {"N-Saldo nach Einführung", "einer Abgabe auf", "mineralischen", "Stickstoffdünger."},
             {"Die Abgabe verteuert den Mineraldünger; die Betriebe düngen knapper und nutzen den "
              "Wirtschaftsdünger besser.",
              "Der N-Saldo sinkt vor allem dort, wo viel Mineraldünger eingesetzt wurde."},
             saldoLegend());
    fill(f, L, [&](int i) { return saldoClass(L, i, M.nSaldoTax[i]); });
    v.push_back(std::move(f));

    f = make("5313", "Wirkung N-Steuer: rel Differenz N-Saldo", "Szenario Preise/Kosten", "%", "Szenario",
             {"Relative Änderung des", "N-Saldos durch die", "N-Steuer gegenüber dem", "Ausgangszustand."},
             {"Relativ am stärksten geht der Saldo dort zurück, wo er im Ausgangszustand niedrig war, also auf "
              "den Ackerbaustandorten mit wenig Vieh.",
              "Auf den viehstarken Flächen bleibt der Überschuss aus dem Wirtschaftsdünger bestehen."},
             decreaseLegend());
    fill(f, L, [&](int i) { return decreaseClass(M.nSaldo[i], M.nSaldoTax[i], M.agri[i]); });
    v.push_back(std::move(f));

    f = make("531", "Wirkung N-Steuer: rel Differenz Nitrat-Konzentration", "Szenario Preise/Kosten", "%",
             "Szenario",
             {"Relative Änderung der", "Nitratkonzentration im", "Sickerwasser durch die", "N-Steuer, worst case."},
             {"Die geringeren Überschüsse senken die Nitratkonzentration im Sickerwasser.",
              "Der Rückgang beträgt meist 10 bis 25 %; die Belastungsschwerpunkte um die viehstarken Dörfer "
              "bleiben erhalten."},
             decreaseLegend());
    fill(f, L, [&](int i) { return decreaseClass(M.no3Worst[i], M.no3TaxWorst[i], M.agri[i]); });
    v.push_back(std::move(f));

    f = make("532", "Biotopentwicklungsflächen im Szenario \"Flächenentzug\"", "Szenario Flächenentzug",
             "Flächenkategorie", "Szenario",
             {"Flächen, die bei", "Exposition SO, S, SW und", "mindestens 50 %", "Pararendzina/Rendzina aus",
              "der Nutzung gehen."},
             {"Im Szenario Flächenentzug werden Ackerflächen und Grünland an süd- bis südwestexponierten Hängen "
              "mit flachgründigen Kalkböden der Biotopentwicklung überlassen.",
              "Dort können sich Magerrasen und Hecken entwickeln, die an die vorhandenen Biotope anschließen.",
              "Die Flächen liegen vor allem an den Talhängen im Süden und Osten des Gebiets."},
             {{220, 30, 120, "Biotopentwicklung"},
              {120, 140, 40, "Biotop (kartiert)"},
              {240, 225, 160, "übrige Ackerfläche"},
              {150, 200, 120, "Grünland"},
              Forest,
              Town});
    fill(f, L, [&](int i) {
        uint8_t u = L.use[i];
        if (u == Siedl)
            return 6;
        if (M.develop[i])
            return 1;
        if (M.biotope[i] && M.biotope[i] != 7)
            return 2;
        if (u == Wald)
            return 5;
        return u == Gruen ? 4 : 3;
    });
    v.push_back(std::move(f));

    f = make("537", "Kritische Standorte beim Szenario \"Anbautechnik\", Ausgangszustand",
             "Szenario Anbautechnik", "t/ha und Jahr", "1995",
             {"Ackerflächen, deren", "Bodenabtrag den", "tolerierbaren Wert von", "7,5 t/ha übersteigt."},
             {"Als kritisch gelten Ackerflächen, deren Abtrag den tolerierbaren Wert von 7,5 t/ha und Jahr "
              "übersteigt.",
              "Im Ausgangszustand sind das vor allem Mais- und Rübenschläge an den Talhängen."},
             criticalLegend());
    fill(f, L, [&](int i) { return criticalClass(L, M, i, M.A526[i]); });
    v.push_back(std::move(f));

    f = make("538", "Kritische Standorte beim Szenario \"Anbautechnik\" nach Szenariorechnung",
             "Szenario Anbautechnik", "t/ha und Jahr", "Szenario",
             {"Kritische Standorte nach", "Einführung der Mulchsaat", "auf allen Flächen über", "7,5 t/ha."},
             {"Nach der Einführung der Mulchsaat auf den kritischen Flächen bleiben nur die steilsten "
              "Maisschläge über dem tolerierbaren Abtrag.",
              "Für sie käme nur ein Wechsel der Nutzung in Frage."},
             criticalLegend());
    fill(f, L, [&](int i) { return criticalClass(L, M, i, M.Ascen[i]); });
    v.push_back(std::move(f));

    f = make("539", "Relative Differenz Bodenabtrag beim Szenario \"Anbautechnik\"", "Szenario Anbautechnik",
             "%", "Szenario",
             {"Relative Änderung des", "Bodenabtrags durch", "Mulchsaat gegenüber dem", "Ausgangszustand."},
             {"Die Mulchsaat senkt den Abtrag auf den betroffenen Flächen um mehr als die Hälfte.",
              "Flächen unter 7,5 t/ha werden im Szenario nicht verändert."},
             {{240, 240, 220, "keine Änderung"},
              {200, 230, 190, "bis -25 %"},
              {150, 210, 150, "-25 bis -50 %"},
              {80, 175, 110, "-50 bis -65 %"},
              {30, 130, 90, "-65 bis -80 %"},
              {10, 80, 60, "über -80 %"},
              {205, 205, 205, "kein Ackerland"}});
    fill(f, L, [&](int i) {
        if (!M.arable[i])
            return uint8_t(7);
        double b = M.A526[i], a = M.Ascen[i];
        if (b <= 0.01 || a >= b * 0.995)
            return uint8_t(1);
        return classify((b - a) / b * 100, {25, 50, 65, 80}, 2);
    });
    v.push_back(std::move(f));

    f = make("5310", "Flächen über 7.5 t/ha/Jahr beim Szenario \"Anbautechnik\"", "Szenario Anbautechnik",
             "t/ha und Jahr", "Szenario",
             {"Flächen über dem", "tolerierbaren Abtrag vor", "und nach der", "Szenariorechnung."},
             {"Die meisten Flächen über 7,5 t/ha fallen durch die Mulchsaat unter den tolerierbaren Wert.",
              "Rot bleiben die Flächen, auf denen auch die Mulchsaat nicht genügt."},
             {{200, 20, 30, "trotz Mulchsaat > 7,5"},
              {250, 170, 60, "mit Mulchsaat < 7,5"},
              {250, 240, 190, "unter 7,5 t/ha"},
              Grey,
              Town});
    fill(f, L, [&](int i) {
        if (L.use[i] == Siedl)
            return 5;
        if (!M.arable[i])
            return 4;
        if (M.A526[i] <= 7.5f)
            return 3;
        return M.Ascen[i] > 7.5f ? 1 : 2;
    });
    v.push_back(std::move(f));

    f = make("5314", "Eutrophierungsrisiko Szenario \"Anbautechnik\"", "Szenario Anbautechnik",
             "Gefährdungsstufe", "Szenario",
             {"Gefahr des Eintrags von", "Bodenmaterial in die", "Gewässer nach Einführung", "der Mulchsaat."},
             {"Mit der Mulchsaat geht der Eintrag von Bodenmaterial in die Gewässer deutlich zurück.",
              "Hohe Gefahr bleibt nur an wenigen Hängen, die steil zum Bach abfallen."},
             eutroLegend());
    fill(f, L, [&](int i) { return eutroClass(L, M, i, M.eutroScen[i]); });
    v.push_back(std::move(f));

    // The result maps of the scenario window.
    auto use = useLegend();
    use.push_back({220, 30, 120, "Biotopentwicklung"});
    f = make("001", "Nutzung nach Szenariorechnung", "Landschaftsmodell, Szenario", "Nutzung", "Szenario",
             {"Landwirtschaftliche", "Nutzung nach der", "Szenariorechnung."},
             {"Die Biotopentwicklungsflächen sind aus der Nutzung genommen.",
              "Unter den veränderten Preisen und Kosten wird etwas weniger Raps und Körnermais angebaut; die "
              "Flächen gehen in Weizen und Stilllegung über."},
             use);
    fill(f, L, [&](int i) {
        if (M.develop[i])
            return uint8_t(12);
        uint8_t u = L.use[i];
        double h = hashUnit(L.parcel[i], 3, 1401);
        if (u == Raps && h < 0.2)
            return uint8_t(Brache);
        if (u == KMais && h < 0.25)
            return uint8_t(Weizen);
        return u;
    });
    v.push_back(std::move(f));

    f = make("002", "Nitratkonzentration nach Szenario \"Anbautechnik\", worst case", "Szenario Anbautechnik",
             "mg NO3/l", "Szenario",
             {"Nitratkonzentration im", "Sickerwasser mit", "Mulchsaat, ungünstige", "Annahme."},
             {"Mit Mulchsaat und Zwischenfrucht wird über Winter weniger Nitrat ausgewaschen.",
              "Die Konzentration sinkt auf den Mulchsaatflächen um etwa ein Sechstel."},
             nitrateLegend());
    fill(f, L, [&](int i) { return nitrateClass(L, i, M.no3ScenWorst[i]); });
    v.push_back(std::move(f));

    f = make("003", "Nitratkonzentration nach Szenario \"Anbautechnik\", best case", "Szenario Anbautechnik",
             "mg NO3/l", "Szenario",
             {"Nitratkonzentration im", "Sickerwasser mit", "Mulchsaat, günstige", "Annahme."},
             {"Unter der günstigen Annahme bleibt die Konzentration fast überall unter 50 mg/l.",
              "Die Mulchsaat verstärkt diese Wirkung auf den Hackfruchtflächen."},
             nitrateLegend());
    fill(f, L, [&](int i) { return nitrateClass(L, i, M.no3ScenBest[i]); });
    v.push_back(std::move(f));

    f = make("009", "Nährstoffabtrag mit Sediment, Ausgangszustand", "Landschaftsmodell", "kg P/ha und Jahr",
             "1995",
             {"Phosphor, der mit dem", "abgetragenen Boden die", "Fläche verlässt."},
             {"Mit dem Bodenabtrag verlässt Phosphor die Ackerflächen; das Feinmaterial ist daran angereichert.",
              "Das Bild folgt dem Bodenabtrag: die Hänge der Seitentäler verlieren am meisten."},
             phosphorLegend());
    fill(f, L, [&](int i) { return phosphorClass(L, M, i, M.pLoss[i]); });
    v.push_back(std::move(f));

    f = make("010", "Nährstoffabtrag mit Sediment nach Szenario \"Anbautechnik\"", "Szenario Anbautechnik",
             "kg P/ha und Jahr", "Szenario",
             {"Phosphorabtrag mit dem", "Sediment nach Einführung", "der Mulchsaat."},
             {"Mit dem Bodenabtrag geht auch der Phosphoraustrag auf den Mulchsaatflächen zurück.",
              "Auf den Flächen, die unter dem tolerierbaren Abtrag lagen, ändert sich nichts."},
             phosphorLegend());
    fill(f, L, [&](int i) { return phosphorClass(L, M, i, M.pLossScen[i]); });
    v.push_back(std::move(f));
    return v;
}
