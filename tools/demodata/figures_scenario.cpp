// Figures of section 5.3 and the result maps of the scenario window.

#include "figkit.h"
#include "rng.h"

using namespace figkit;
using figure::classify;

namespace {

// Shared by figures 537 and 538 so both critical-site maps use identical colours. The entry order
// is what criticalClass returns: 1 above 7.5 t/ha, 2 for 5 to 7.5, 3 below 5, 4 Grey and 5 Town.
std::vector<LegendEntry> criticalLegend()
{
    return {{200, 20, 30, "über 7,5 t/ha, kritisch"},
            {250, 170, 60, "5 bis 7,5 t/ha"},
            {250, 240, 190, "unter 5 t/ha"},
            Grey,
            Town};
}

// Settlement is tested first, then cells without the arable flag, so only arable outside
// settlement is judged by the erosion value a.
uint8_t criticalClass(const Landscape &L, const Model &M, int i, float a)
{
    if (L.use[i] == Siedl)
        return 5;
    if (!M.arable[i])
        return 4;
    // Both bounds are strict: a = 8 gives 1, a = 7.5 gives 2 and a = 5 gives 3, so a value exactly
    // at 7.5 does not count as critical.
    return a > 7.5f ? 1 : (a > 5 ? 2 : 3);
}

} // namespace

// Builds the section 5.3 figures and then the five scenario-window maps (001, 002, 003, 009, 010)
// into one vector, in construction order. The same reuse of f after each move applies as in
// modelFigures.
std::vector<Figure> scenarioFigures(const Landscape &L, const Model &M)
{
    std::vector<Figure> v;

    Figure f =
        make("5311", "N-Saldo, Ausgangszustand", "Landschaftsmodell", "kg N/ha und Jahr", "1995",
             {"Stickstoffbilanz der", "Flächen: Zufuhr aus", "Dünger, Wirtschaftsdünger",
              "und Deposition minus", "Abfuhr mit der Ernte."},
             {"Der N-Saldo ist der Überschuss der Stickstoffzufuhr über die Abfuhr mit dem Erntegut. Wald "
              "erhält nur den Eintrag aus der Luft.",
              "Am höchsten ist er auf den Flächen mit viel Wirtschaftsdünger: bei über 120 kg organischem N "
              "je Hektar (Abb. CD.4.4.7) liegt er überall über 75 kg N/ha, ohne organische Düngung nirgends.",
              "Im ganzen Gebiet liegen {pct .=5-7|.=1-7} % der Fläche ohne Wald und Siedlung über 75 kg N/ha."},
             saldoLegend());
    // Figures 5311 and 5312 both use saldoClass and saldoLegend, with nSaldo and nSaldoTax. A
    // lower class number in 5312 is therefore directly a drop in band, which is what the caption's
    // ".<5311" counts.
    fill(f, L, [&](int i) { return saldoClass(L, i, M.nSaldo[i]); });
    v.push_back(std::move(f));

    f = make("5312", "Wirkung N-Steuer: N-Saldo", "Szenario Preise/Kosten", "kg N/ha und Jahr", "Szenario",
             {"N-Saldo nach Einführung", "einer Abgabe auf", "mineralischen", "Stickstoffdünger."},
             {"Die Abgabe verteuert den Mineraldünger; die Betriebe rechnen ihren Wirtschaftsdünger an und "
              "düngen mineralisch knapper.",
              "Der N-Saldo sinkt daher vor allem dort, wo viel Vieh gehalten wird und der Überschuss hoch "
              "war: bei über 75 kg N/ha und über 1,2 GV/ha (Abb. CD.5.3.11, CD.4.4.5) fällt er auf {pct "
              ".<5311|5311=5-7&445=4-6} % der Flächen in eine niedrigere Klasse, bei unter 75 kg N/ha und "
              "unter 1,2 GV/ha auf {pct .<5311|5311=1-4&445=1-3} %.",
              "Über 75 kg N/ha liegen danach {pct .=5-7|.=1-7} % der Fläche ohne Wald und Siedlung {was "
              "5311=5-7|5311=1-7}."},
             saldoLegend());
    fill(f, L, [&](int i) { return saldoClass(L, i, M.nSaldoTax[i]); });
    v.push_back(std::move(f));

    f = make("5313", "Wirkung N-Steuer: rel Differenz N-Saldo", "Szenario Preise/Kosten", "%", "Szenario",
             {"Relative Änderung des", "N-Saldos durch die", "N-Steuer gegenüber dem", "Ausgangszustand."},
             {"Am stärksten geht der Saldo dort zurück, wo viel Vieh gehalten wird: dort erlaubt der "
              "Wirtschaftsdünger, den Mineraldünger am weitesten einzuschränken.",
              "Bei über 1,2 GV/ha (Abb. CD.4.4.5) sinkt er auf {pct .=5-6|445=4-6&.=1-6} % der "
              "landwirtschaftlichen Fläche um mehr als ein Viertel, bei unter 0,9 GV/ha auf {pct "
              ".=5-6|445=1-2&.=1-6} %."},
             decreaseLegend());
    // decreaseClass receives the baseline value first, the scenario value second and M.agri third.
    // Figure 531 passes the worst-case nitrate pair in the same order, and both figures share
    // decreaseLegend.
    fill(f, L, [&](int i) { return decreaseClass(M.nSaldo[i], M.nSaldoTax[i], M.agri[i]); });
    v.push_back(std::move(f));

    f = make("531", "Wirkung N-Steuer: rel Differenz Nitrat-Konzentration", "Szenario Preise/Kosten", "%",
             "Szenario",
             {"Relative Änderung der", "Nitratkonzentration im", "Sickerwasser durch die",
              "N-Steuer, worst case."},
             {"Die geringeren Überschüsse senken die Nitratkonzentration im Sickerwasser, am meisten um die "
              "viehstarken Dörfer.",
              "Um mehr als 15 Prozent geht sie auf {pct .=4-6|.=1-6} % des Ackerlands "
              "zurück; bei über 1,2 GV/ha (Abb. CD.4.4.5) auf {pct .=4-6|445=4-6&.=1-6} %, bei unter 0,9 "
              "GV/ha auf {pct .=4-6|445=1-2&.=1-6} %."},
             decreaseLegend());
    // Compares no3Worst with no3TaxWorst, so this map shows only the worst-case assumption; no
    // best-case tax pair is drawn.
    fill(f, L, [&](int i) { return decreaseClass(M.no3Worst[i], M.no3TaxWorst[i], M.agri[i]); });
    v.push_back(std::move(f));

    f = make("532", "Biotopentwicklungsflächen im Szenario \"Flächenentzug\"", "Szenario Flächenentzug",
             "Flächenkategorie", "Szenario",
             {"Flächen, die bei", "Exposition SO, S, SW und", "mindestens 50 %", "Pararendzina/Rendzina aus",
              "der Nutzung gehen."},
             {"Im Szenario Flächenentzug werden Ackerflächen und Grünland an süd- bis südwestexponierten "
              "Hängen mit flachgründigen Kalkböden und die 50 m breiten Rasterzellen entlang der Bäche der "
              "Biotopentwicklung überlassen. Dort können sich Magerrasen, Hecken und Ufergehölze entwickeln, "
              "die an die vorhandenen Biotope anschließen.",
              "Die Entwicklungsflächen nehmen {ha .=1|} ha ein, {pct .=1|} % der Abbildung. An "
              "den Bächen (Abb. CD.5.2.11) werden {pct .=1|5211=7&.=1-4} % der Acker- und Grünlandzellen "
              "zu Entwicklungsflächen, abseits der Bäche {pct .=1|5211=1-6&.=1-4} %. Von den "
              "Entwicklungsflächen abseits der Bäche liegen {pct 321=5,9|.=1&5211=1-6} % auf Pararendzina "
              "oder Rendzina (Abb. CD.3.2.1)."},
             {{220, 30, 120, "Biotopentwicklung"},
              {120, 140, 40, "Biotop (kartiert)"},
              {240, 225, 160, "übrige Ackerfläche"},
              {150, 200, 120, "Grünland"},
              Forest,
              Town});
    // The order of the checks sets precedence. Settlement overrides everything; development cells
    // override mapped biotopes and use; mapped biotopes override forest, grassland and the
    // remaining arable cells. The returned numbers are legend positions: 1 development, 2 mapped
    // biotope, 3 other arable, 4 grassland, 5 Forest and 6 Town.
    fill(f, L, [&](int i) {
        uint8_t u = L.use[i];
        if (u == Siedl)
            return 6;
        if (M.develop[i])
            return 1;
        // Any nonzero biotope code counts as a mapped biotope except 7, which falls through to the
        // land-use checks below.
        if (M.biotope[i] && M.biotope[i] != 7)
            return 2;
        if (u == Wald)
            return 5;
        // Every cell left over that is neither grassland nor forest is shown as "übrige
        // Ackerfläche".
        return u == Gruen ? 4 : 3;
    });
    v.push_back(std::move(f));

    f = make(
        "537", "Kritische Standorte beim Szenario \"Anbautechnik\", Ausgangszustand", "Szenario Anbautechnik",
        "t/ha und Jahr", "1995",
        {"Ackerflächen, deren", "Bodenabtrag den", "tolerierbaren Wert von", "7,5 t/ha übersteigt."},
        {"Als kritisch gelten Ackerflächen, deren Abtrag den tolerierbaren Wert von 7,5 t/ha und Jahr "
         "übersteigt.",
         "Im Ausgangszustand sind das {pct .=1|.=1-3} % der Ackerfläche; auf den Mais- und Rübenschlägen "
         "(Abb. CD.4.4.2) {pct .=1|442=3,4,6} %, auf Getreide und Raps {pct .=1|442=1,2,5} %."},
        criticalLegend());
    // Initial critical sites are judged on A526 (mulch per InVeKoS), not on the all-conventional
    // A525. Figure 538 applies the same criticalClass to Ascen, so the two maps differ only where
    // scenario erosion crosses 7.5 or 5 t/ha.
    fill(f, L, [&](int i) { return criticalClass(L, M, i, M.A526[i]); });
    v.push_back(std::move(f));

    f = make("538", "Kritische Standorte beim Szenario \"Anbautechnik\" nach Szenariorechnung",
             "Szenario Anbautechnik", "t/ha und Jahr", "Szenario",
             {"Kritische Standorte nach", "Einführung der Mulchsaat", "auf allen Flächen über", "7,5 t/ha."},
             {"Im Szenario werden alle kritischen Flächen, die noch konventionell bestellt sind, auf "
              "Mulchsaat umgestellt.",
              "Danach sind noch {pct .=1|.=1-3} % der Ackerfläche kritisch {was 537=1|537=1-3} (Abb. "
              "CD.5.3.7). Von den verbleibenden kritischen Flächen waren {pct "
              "446=1|.=1} % schon nach InVeKoS mit Mulchsaat bestellt (Abb. CD.4.4.6); für sie käme nur ein "
              "Wechsel der Nutzung in Frage."},
             criticalLegend());
    fill(f, L, [&](int i) { return criticalClass(L, M, i, M.Ascen[i]); });
    v.push_back(std::move(f));

    f = make(
        "539", "Relative Differenz Bodenabtrag beim Szenario \"Anbautechnik\"", "Szenario Anbautechnik", "%",
        "Szenario",
        {"Relative Änderung des", "Bodenabtrags durch", "Mulchsaat gegenüber dem", "Ausgangszustand."},
        {"Die Mulchsaat wirkt nur auf den kritischen Flächen über 7,5 t/ha (Abb. CD.5.3.7), die noch "
         "konventionell bestellt waren; alle anderen Flächen bleiben unverändert.",
         "Verändert sind {pct .=2-6|.=1-6} % der Ackerfläche und {pct .=2-6|537=1&.=1-6} % der kritischen "
         "Flächen. Auf den Mais- und Rübenschlägen (Abb. CD.4.4.2) unter ihnen sinkt der Abtrag {adv "
         ".=5-6|.=2-6&442=3,4,6} um mehr als 65 Prozent ({pct .=5-6|.=2-6&442=3,4,6} % ihrer Fläche), auf "
         "Getreide und Raps um 25 bis 50 Prozent."},
        {{240, 240, 220, "keine Änderung"},
         {200, 230, 190, "bis -25 %"},
         {150, 210, 150, "-25 bis -50 %"},
         {80, 175, 110, "-50 bis -65 %"},
         {30, 130, 90, "-65 bis -80 %"},
         {10, 80, 60, "über -80 %"},
         {205, 205, 205, "kein Ackerland"}});
    // Non-arable cells return 7, the last legend entry, before any division is attempted.
    fill(f, L, [&](int i) {
        if (!M.arable[i])
            return uint8_t(7);
        // b is erosion in the initial state and a erosion after the scenario, both widened to
        // double for the percentage arithmetic.
        double b = M.A526[i], a = M.Ascen[i];
        // b <= 0.01 avoids dividing by a near-zero baseline. The test a >= 0.995 b sends changes
        // under half a percent, and any increase, to "keine Änderung"; for example, b = 10 and a =
        // 9.96 gives 9.96 >= 9.95 and so class 1.
        if (b <= 0.01 || a >= b * 0.995)
            return uint8_t(1);
        // This is the reduction in percent of the baseline. Four cut points give the five bands
        // listed between "keine Änderung" and "kein Ackerland"; for example, b = 10 and a = 3
        // gives 70, shown as "-65 bis -80 %".
        return classify((b - a) / b * 100, {25, 50, 65, 80}, 2);
    });
    v.push_back(std::move(f));

    f = make("5310", "Flächen über 7.5 t/ha/Jahr beim Szenario \"Anbautechnik\"", "Szenario Anbautechnik",
             "t/ha und Jahr", "Szenario",
             {"Flächen über dem", "tolerierbaren Abtrag vor", "und nach der", "Szenariorechnung."},
             {"Die Karte zeigt die Flächen, die im Ausgangszustand mehr als 7,5 t/ha verlieren (Abb. "
              "CD.5.3.7), und was die Mulchsaat aus ihnen macht.",
              "Von ihnen fallen {pct .=2|.=1-2} % durch die Mulchsaat unter den tolerierbaren Wert. Rot "
              "bleiben die Flächen, auf denen auch die Mulchsaat nicht genügt; {pct 446=1|.=1} % von ihnen "
              "waren schon nach InVeKoS mit Mulchsaat bestellt (Abb. CD.4.4.6)."},
             {{200, 20, 30, "trotz Mulchsaat > 7,5"},
              {250, 170, 60, "mit Mulchsaat < 7,5"},
              {250, 240, 190, "unter 7,5 t/ha"},
              Grey,
              Town});
    // Settlement and non-arable come first. Cells at or below 7.5 before the scenario get 3
    // whatever Ascen holds. Above that, 1 if the cell is still above 7.5 after mulching, else 2;
    // for example, A526 = 9 with Ascen = 6 gives 2.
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

    f = make(
        "5314", "Eutrophierungsrisiko Szenario \"Anbautechnik\"", "Szenario Anbautechnik", "Gefährdungsstufe",
        "Szenario",
        {"Gefahr des Eintrags von", "Bodenmaterial in die", "Gewässer nach Einführung", "der Mulchsaat."},
        {"Mit der Mulchsaat geht der Eintrag von Bodenmaterial in die Gewässer zurück. Die Gefährdungsstufe "
         "ändert sich nur auf den Flächen, die im Szenario auf Mulchsaat umgestellt werden (Abb. CD.5.3.9).",
         "Hohe oder sehr hohe Gefahr besteht noch auf {pct .=4-5|.=1-5} % der Ackerfläche {was "
         "5211=4-5|5211=1-5} (Abb. CD.5.2.11), mittlere bis sehr hohe auf {pct .=3-5|.=1-5} % {was "
         "5211=3-5|5211=1-5}."},
        eutroLegend());
    // Uses the same class function and legend as figure 5211 with eutroScen instead of eutro, so
    // the "was 5211=…" comparisons in the caption line up class by class.
    fill(f, L, [&](int i) { return eutroClass(L, M, i, M.eutroScen[i]); });
    v.push_back(std::move(f));

    // The result maps of the scenario window.
    auto use = useLegend();
    // The lambda below returns L.use codes directly as classes, so the use legend's existing order
    // must stay untouched. The appended entry is the one class 12 selects, which the caption
    // quotes as ".=12".
    use.push_back({220, 30, 120, "Biotopentwicklung"});
    f = make("001", "Nutzung nach Szenariorechnung", "Landschaftsmodell, Szenario", "Nutzung", "Szenario",
             {"Landwirtschaftliche", "Nutzung nach der", "Szenariorechnung."},
             {"Die Biotopentwicklungsflächen des Szenarios Flächenentzug (Abb. CD.5.3.2) sind aus der "
              "Nutzung genommen; sie nehmen {ha .=12|} ha ein, {pct .=12|.=1-9,12} % der Fläche ohne Wald und "
              "Siedlung.",
              "Unter dem teureren Stickstoffdünger wird dort, wo der N-Saldo hoch war, weniger Raps und "
              "Körnermais angebaut; die Flächen gehen in Stilllegung und Weizen über. Von den Raps- und "
              "Körnermaisflächen mit über 75 kg N/ha im Ausgangszustand (Abb. CD.5.3.11) wechseln {pct "
              ".!=442|442=3,5&5311=5-7&.=1-11} % die Nutzung, von denen mit weniger Überschuss {pct "
              ".!=442|442=3,5&5311=1-4&.=1-11} %."},
             use);
    // Each scenario-window map (001, 002, 003, 009, 010) sets shortTitle after make. The section
    // figures above leave it as make returns it.
    f.shortTitle = "Nutzung nach Szenariorechnung";
    fill(f, L, [&](int i) {
        // Development is tested before the tax rule, so a development cell shows class 12 even if
        // it is high-surplus rape or grain maize.
        if (M.develop[i])
            return uint8_t(12);
        // Under the N tax part of the rape and grain maize with a high surplus gives way.
        uint8_t u = L.use[i];
        // h is computed from the parcel id and two fixed numbers but not from i. Every cell of one
        // parcel therefore compares the same h, and a parcel changes use as a whole.
        double h = hashUnit(L.parcel[i], 3, 1401);
        // The limit is inclusive, so nSaldo = 75 counts as high. It reads the baseline nSaldo, not
        // nSaldoTax, which matches the caption's reference to classes of figure 5311.
        bool high = M.nSaldo[i] >= 75;
        // Rape with h below 0.35 becomes Brache and grain maize with h below 0.4 becomes Weizen;
        // raising either threshold switches more high-surplus parcels. All other cells keep their
        // own use code.
        if (u == Raps && high && h < 0.35)
            return uint8_t(Brache);
        if (u == KMais && high && h < 0.4)
            return uint8_t(Weizen);
        return u;
    });
    v.push_back(std::move(f));

    f = make("002", "Nitratkonzentration nach Szenario \"Anbautechnik\", worst case", "Szenario Anbautechnik",
             "mg NO3/l", "Szenario",
             {"Nitratkonzentration im", "Sickerwasser mit", "Mulchsaat, ungünstige", "Annahme."},
             {"Mit Mulchsaat und Zwischenfrucht wird über Winter weniger Nitrat ausgewaschen. Die "
              "Konzentration ändert sich nur auf den Flächen, die im Szenario neu mit Mulchsaat bestellt "
              "werden (Abb. CD.5.3.9): dort fällt sie auf {pct .<521|539=2-6} % der Fläche in eine "
              "niedrigere Klasse als im Ausgangszustand (Abb. CD.5.2.1).",
              "Über 50 mg/l liegen danach {pct .=5-6|.=1-6} % der Fläche außerhalb der Siedlungen {was "
              "521=5-6|521=1-6}."},
             nitrateLegend());
    f.shortTitle = "Nitrat mit Mulchsaat, worst case";
    // Same class function and legend as figure 521, so the caption's ".<521" counts cells whose
    // scenario class is lower than their worst-case class in the initial state.
    fill(f, L, [&](int i) { return nitrateClass(L, i, M.no3ScenWorst[i]); });
    v.push_back(std::move(f));

    f = make("003", "Nitratkonzentration nach Szenario \"Anbautechnik\", best case", "Szenario Anbautechnik",
             "mg NO3/l", "Szenario",
             {"Nitratkonzentration im", "Sickerwasser mit", "Mulchsaat, günstige", "Annahme."},
             {"Unter der günstigen Annahme bleibt die Konzentration {adv .=1-4|.=1-6} unter 50 mg/l, auf "
              "{pct .=1-4|.=1-6} % der Fläche außerhalb der Siedlungen. Darüber liegen {pct .=5-6|.=1-6} % {was "
              "523=5-6|523=1-6} (Abb. CD.5.2.3).",
              "Die Mulchsaat wirkt nur auf den Flächen, die im Szenario neu mit Mulchsaat bestellt werden "
              "(Abb. CD.5.3.9): dort fällt die Konzentration auf {pct .<523|539=2-6} % der Fläche in eine "
              "niedrigere Klasse."},
             nitrateLegend());
    f.shortTitle = "Nitrat mit Mulchsaat, best case";
    // Same class function and legend as figure 523, which the caption's ".<523" and "was 523=…"
    // depend on.
    fill(f, L, [&](int i) { return nitrateClass(L, i, M.no3ScenBest[i]); });
    v.push_back(std::move(f));

    f = make(
        "009", "Nährstoffabtrag mit Sediment, Ausgangszustand", "Landschaftsmodell", "kg P/ha und Jahr",
        "1995", {"Phosphor, der mit dem", "abgetragenen Boden die", "Fläche verlässt."},
        {"Mit dem Bodenabtrag verlässt Phosphor die Ackerflächen; das Feinmaterial ist daran angereichert.",
         "Das Bild folgt dem Bodenabtrag (Abb. CD.5.2.6): wo mehr als 7,5 t/ha abgetragen werden, verlieren "
         "alle Flächen mehr als 5 kg P/ha, wo es weniger als 2 t/ha sind, keine. Mehr als 5 kg P/ha verlieren "
         "{pct .=5-6|} % der Abbildung."},
        phosphorLegend());
    f.shortTitle = "Phosphorabtrag, Ausgangszustand";
    // pLoss here and pLossScen in figure 010 go through the same phosphorClass and legend, so
    // figure 010's ".<009" compares the two maps class by class.
    fill(f, L, [&](int i) { return phosphorClass(L, M, i, M.pLoss[i]); });
    v.push_back(std::move(f));

    f = make(
        "010", "Nährstoffabtrag mit Sediment nach Szenario \"Anbautechnik\"", "Szenario Anbautechnik",
        "kg P/ha und Jahr", "Szenario",
        {"Phosphorabtrag mit dem", "Sediment nach Einführung", "der Mulchsaat."},
        {"Mit dem Bodenabtrag geht auch der Phosphoraustrag zurück, aber nur auf den Flächen, die im "
         "Szenario neu mit Mulchsaat bestellt werden (Abb. CD.5.3.9): dort fällt er auf {pct .<009|539=2-6} "
         "% der Fläche in eine niedrigere Klasse. Auf allen anderen Flächen ändert sich nichts.",
         "Mehr als 5 kg P/ha verlieren danach {pct .=5-6|.=1-6} % der Ackerfläche {was "
         "009=5-6|009=1-6} (Abbildung „Phosphorabtrag, Ausgangszustand“)."},
        phosphorLegend());
    f.shortTitle = "Phosphorabtrag mit Mulchsaat";
    // Reads pLossScen. The caption's "539=2-6" restricts its count to cells that figure 539 marks
    // as changed.
    fill(f, L, [&](int i) { return phosphorClass(L, M, i, M.pLossScen[i]); });
    v.push_back(std::move(f));
    return v;
}
