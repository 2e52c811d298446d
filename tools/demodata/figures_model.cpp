// Figures of section 5.2 (and 4.4.1, 4.4.2): the analysis of the initial state.

#include "figkit.h"

using namespace figkit;
using figure::classify;

// Builds the figures one after another into a vector and returns it. Each figure comes from make
// and is coloured cell by cell by fill, using a lambda that maps a landscape cell index to a class
// number. The result is then moved into the vector. The vector keeps construction order (524, 525,
// 521, 522, 523, 526, 527, 528, 529, 5210, 5211), not id order.
std::vector<Figure> modelFigures(const Landscape &L, const Model &M)
{
    std::vector<Figure> v;

    // The erosion figures 524, 525 and 526 share erosionLegend and erosionClass and differ only in
    // the model array read per cell, so the same class number stands for the same band in all
    // three. This caption quotes class ranges of this figure and of figure 529, the LS-factor map
    // built further down.
    Figure f = make("524", "Bodenabtrag 1987-91", "ABAG, Landschaftsmodell", "t/ha und Jahr", "1987-1991",
                    {"Mittlerer Bodenabtrag der", "Fruchtfolgen 1987 bis", "1991 nach der Allgemeinen",
                     "Bodenabtragsgleichung."},
                    {"Der Abtrag ist aus den Fruchtfolgen der Jahre 1987 bis 1991 gemittelt. Hohe Werte "
                     "treten an den steilen Unterhängen der Seitentäler auf, wo lange Hänge, erodierbare "
                     "Lößböden und Hackfrüchte zusammentreffen.",
                     "Wo der LS-Faktor unter 1 liegt (Abb. CD.5.2.9), bleibt der Abtrag {adv "
                     ".=1-2|.=1-8&529=1-2} unter 2 t/ha ({pct .=1-2|.=1-8&529=1-2} % der Ackerfläche dort), "
                     "bei einem LS-Faktor über 4 auf {pct .=1-2|.=1-8&529=5-7} %."},
                    erosionLegend());
    // The lambda indexes L (through erosionClass) and M.A524 with the same i, so the model arrays
    // must be laid out cell for cell like the landscape arrays.
    fill(f, L, [&](int i) { return erosionClass(L, M, i, M.A524[i]); });
    // After the move, f is only reassigned by the next make call and never read in between, so
    // reusing the moved-from object is well defined.
    v.push_back(std::move(f));

    f = make("525", "Bodenabtrag Ausgangszustand, ohne Mulchsaat", "ABAG, Landschaftsmodell", "t/ha und Jahr",
             "1995",
             {"Bodenabtrag der Nutzung", "im Ausgangszustand, alle", "Flächen konventionell", "bestellt."},
             {"Alle Ackerflächen sind hier konventionell bestellt, auch die Mais- und Rübenflächen. Grünland "
              "und Wald schützen den Boden fast vollständig.",
              "Auf {pct .=5-8|.=1-8} % der Ackerfläche übersteigt der Abtrag den tolerierbaren Wert von 7,5 "
              "t/ha, auf {pct .=7-8|.=1-8} % sogar 15 t/ha. Auf den Mais- und Rübenschlägen (Abb. CD.4.4.2) "
              "liegen {pct .=5-8|442=3,4,6} % über 7,5 t/ha, auf Getreide und Raps {pct .=5-8|442=1,2,5} %."},
             erosionLegend());
    // A525 is the erosion with all arable cells conventionally tilled. Its class numbers are
    // quoted again by the caption of figure 526 ("525=5-8") for comparison.
    fill(f, L, [&](int i) { return erosionClass(L, M, i, M.A525[i]); });
    v.push_back(std::move(f));

    f = make("521", "Nitratkonzentration, Ausgangszustand, worst case", "Landschaftsmodell", "mg NO3/l",
             "1995",
             {"Nitratkonzentration im", "Sickerwasser, ungünstige", "Annahme: 85 % des",
              "N-Überschusses werden", "ausgewaschen."},
             {"Im ungünstigen Fall wird der größte Teil des Stickstoffüberschusses mit dem Sickerwasser "
              "ausgetragen.",
              "Über dem Grenzwert der Trinkwasserverordnung von 50 mg/l liegt die Konzentration auf {pct "
              ".=5-6|.=1-6} % der Fläche außerhalb der Siedlungen, über 90 mg/l auf {pct .=6|.=1-6} %. Wo "
              "viel Wirtschaftsdünger fällt, ist sie am höchsten: bei über 120 kg organischem N je Hektar "
              "(Abb. CD.4.4.7) liegen {pct .=6|447=5-7} % der Flächen über 90 mg/l.",
              "Unter Wald (Abb. CD.4.4.2) bleibt sie {adv .=1-2|442=10} unter 25 mg/l ({pct .=1-2|442=10} % "
              "der Waldfläche)."},
             nitrateLegend());
    // The worst case (521) and best case (523) nitrate maps use the same nitrateClass and legend,
    // with no3Worst and no3Best. A class number therefore means the same concentration band in
    // both, which the caption of 523 relies on when it quotes "521=5-6".
    fill(f, L, [&](int i) { return nitrateClass(L, i, M.no3Worst[i]); });
    v.push_back(std::move(f));

    f = make("522", "Organische Stickstoffdüngung (Summe über 5 Jahre)", "Landschaftsmodell", "kg N/ha",
             "1991-1995", {"Summe der organischen", "N-Düngung über die fünf", "Jahre der Fruchtfolge."},
             {"Über die fünf Jahre der Fruchtfolge gleichen sich die Unterschiede zwischen den Kulturen aus. "
              "Es bleibt das Bild des Viehbesatzes: hohe Summen um die viehstarken Dörfer, geringe auf den "
              "Ackerbaustandorten.",
              "Mehr als 450 kg N/ha in fünf Jahren erhalten {pct .=5-7|.=1-7} % der landwirtschaftlichen "
              "Fläche; wo mehr als 1,5 GV/ha gehalten werden (Abb. CD.4.4.5), sind es {pct "
              ".=5-7|.=1-7&445=5-6} %, bei unter 0,9 GV/ha {pct .=5-7|.=1-7&445=1-2} %."},
             {{247, 252, 240, "unter 100 kg N/ha"},
              {224, 243, 219, "100 bis 200 kg N/ha"},
              {168, 221, 181, "200 bis 300 kg N/ha"},
              {123, 204, 196, "300 bis 450 kg N/ha"},
              {67, 162, 202, "450 bis 600 kg N/ha"},
              {8, 104, 172, "600 bis 800 kg N/ha"},
              {8, 64, 129, "über 800 kg N/ha"},
              Forest,
              Town});
    // Settlement is checked before forest, and both before the value is classified. Those cells
    // therefore show Town or Forest whatever orgN5 holds for them. The numbers follow the legend
    // order: 8 is the eighth entry, Forest, and 9 the ninth, Town.
    fill(f, L, [&](int i) {
        if (L.use[i] == Siedl)
            return uint8_t(9);
        if (L.use[i] == Wald)
            return uint8_t(8);
        // Six cut points split the five-year sum into the seven coloured bands listed above; for
        // example, 500 kg N/ha falls in "450 bis 600 kg N/ha". All three returns are uint8_t so
        // the lambda's deduced return type stays a single type.
        return classify(M.orgN5[i], {100, 200, 300, 450, 600, 800});
    });
    v.push_back(std::move(f));

    f = make(
        "523", "Nitratkonzentration, Ausgangszustand, best case", "Landschaftsmodell", "mg NO3/l", "1995",
        {"Nitratkonzentration im", "Sickerwasser, günstige", "Annahme: 45 % des", "N-Überschusses werden",
         "ausgewaschen."},
        {"Im günstigen Fall wird ein großer Teil des Überschusses im Boden festgelegt oder denitrifiziert.",
         "Den Grenzwert der Trinkwasserverordnung von 50 mg/l überschreitet die Konzentration dann auf {pct "
         ".=5-6|.=1-6} % der Fläche außerhalb der Siedlungen, im ungünstigen Fall (Abb. CD.5.2.1) auf {pct "
         "521=5-6|521=1-6} %.",
         "Betroffen sind vor allem Flächen mit viel Wirtschaftsdünger: bei über 120 kg organischem N je "
         "Hektar (Abb. CD.4.4.7) liegen {pct .=5-6|447=5-7} % der Flächen über 50 mg/l, ohne organische "
         "Düngung {pct .=5-6|447=1} %."},
        nitrateLegend());
    // Same class function and legend as figure 521, only reading the best-case array no3Best.
    fill(f, L, [&](int i) { return nitrateClass(L, i, M.no3Best[i]); });
    v.push_back(std::move(f));

    f = make("526", "Bodenabtrag Ausgangszustand, mit Mulchsaat nach InVeKoS", "ABAG, Landschaftsmodell",
             "t/ha und Jahr", "1995",
             {"Bodenabtrag mit den", "Mulchsaatflächen nach den", "Anteilen des InVeKoS."},
             {"Auf den Schlägen mit Mulchsaat (Abb. CD.4.4.6) bleibt mehr Pflanzenrest auf dem Boden; der "
              "C-Faktor von Mais und Rüben sinkt deutlich.",
              "Über dem tolerierbaren Abtrag von 7,5 t/ha liegen {pct .=5-8|.=1-8} % der Ackerfläche "
              "gegenüber {pct 525=5-8|525=1-8} % ohne Mulchsaat (Abb. CD.5.2.5). Auf den Mais- und "
              "Rübenschlägen mit Mulchsaat sind es {pct .=5-8|446=1&442=3,4,6} %, auf den konventionell "
              "bestellten {pct .=5-8|446=2&442=3,4,6} %."},
             erosionLegend());
    // A526 is erosion with mulch-sown shares per InVeKoS. The scenario figures 537, 539 and 5310
    // take this same array as their initial state, so changing it shifts those maps too.
    fill(f, L, [&](int i) { return erosionClass(L, M, i, M.A526[i]); });
    v.push_back(std::move(f));

    f = make("527", "R-Faktor", "DWD, nach Sommerniederschlag", "N/h", "Mittel 1961-90",
             {"Regen- und Oberflächen-", "abflussfaktor aus dem", "Sommerniederschlag."},
             {"Der R-Faktor misst die Erosionskraft der Niederschläge. Er wird aus dem Sommerniederschlag "
              "berechnet (R = 0,141 Ns - 1,48) und steigt daher wie dieser mit der Höhe an.",
              "Im Gebiet liegt er {adv .=2-3|} zwischen 40 und 48 ({pct .=2-3|} % des Gebiets)."},
             {{255, 255, 204, "unter 40"},
              {217, 240, 163, "40 bis 44"},
              {173, 221, 142, "44 bis 48"},
              {120, 198, 121, "48 bis 52"},
              {65, 171, 93, "52 bis 56"},
              {35, 132, 67, "56 bis 60"},
              {0, 90, 50, "über 60"}});
    // The cut points run from 40 to 60 in steps of 4 and match the seven legend entries; for
    // example, R = 46 lands in "44 bis 48". There are no land-use checks, so forest and settlement
    // cells get an R class too, which fits a legend without Forest or Town entries.
    fill(f, L, [&](int i) { return classify(M.R[i], {40, 44, 48, 52, 56, 60}); });
    v.push_back(std::move(f));

    f = make("528", "K-Faktor", "BÜK 200, Landschaftsmodell", "t h/ha N", "1995",
             {"Bodenerodierbarkeit nach", "Bodenart, Humus und", "Gefüge."},
             {"Schluffreiche Lößböden sind am leichtesten erodierbar, tonige Pelosole und steinige Kalkböden "
              "am wenigsten. Der K-Faktor folgt daher den Bodengesellschaften der Bodenübersichtskarte (Abb. "
              "CD.3.2.1).",
              "Über 0,40 liegt er auf den Parabraunerden aus Löß, auf den Pelosolen nirgends; die Klasse "
              "„über 0,40“ nimmt {pct .=6|} % der Abbildung ein."},
             {{255, 245, 235, "unter 0,20"},
              {253, 208, 162, "0,20 bis 0,25"},
              {253, 174, 107, "0,25 bis 0,30"},
              {253, 141, 60, "0,30 bis 0,35"},
              {230, 85, 13, "0,35 bis 0,40"},
              {166, 54, 3, "über 0,40"}});
    // Five cut points give the six K bands; for example, K = 0.32 lands in "0,30 bis 0,35". As
    // with R and LS, every cell is classified by its value alone.
    fill(f, L, [&](int i) { return classify(M.K[i], {0.2, 0.25, 0.3, 0.35, 0.4}); });
    v.push_back(std::move(f));

    f = make(
        "529", "LS-Faktor", "DGM 50, Landschaftsmodell", "ohne Einheit", "1995",
        {"Hanglängen- und Hang-", "neigungsfaktor aus dem", "Höhenmodell, Hanglänge", "höchstens 250 m."},
        {"Der LS-Faktor wird aus dem digitalen Höhenmodell mit 50 m Auflösung berechnet. Er zeichnet das "
         "Relief nach: die Talhänge der Wend und der Seitenbäche treten deutlich hervor.",
         "Unter 0,5 liegt er auf {pct .=1|} % des Gebiets und auf {pct .=1|321=1-2} % der Auen (Auengley und "
         "Gley, Abb. CD.3.2.1); über 6 auf {pct .=6-7|} % des Gebiets."},
        {{255, 255, 229, "unter 0,5"},
         {247, 252, 185, "0,5 bis 1"},
         {217, 240, 163, "1 bis 2"},
         {173, 221, 142, "2 bis 4"},
         {120, 198, 121, "4 bis 6"},
         {49, 163, 84, "6 bis 10"},
         {0, 104, 55, "über 10"}});
    // Six cut points give the seven LS bands; for example, LS = 3 lands in "2 bis 4". The caption
    // of figure 524 quotes classes 1-2 and 5-7 of this map.
    fill(f, L, [&](int i) { return classify(M.LS[i], {0.5, 1, 2, 4, 6, 10}); });
    v.push_back(std::move(f));

    f = make("5210", "C-Faktor, Ausgangszustand", "Landschaftsmodell", "ohne Einheit", "1995",
             {"Bedeckungs- und", "Bearbeitungsfaktor der", "Nutzung im", "Ausgangszustand."},
             {"Der C-Faktor gibt an, wie stark die Nutzung den Boden vor Abtrag schützt.",
              "Die höchsten Werte haben Mais und Zuckerrüben (Abb. CD.4.4.2), die niedrigsten Grünland und Wald. "
              "Über 0,25 liegen {pct .=6-7|} % der Abbildung, unter 0,01 {pct .=1|} %."},
             {{0, 104, 55, "unter 0,01"},
              {120, 198, 121, "0,01 bis 0,05"},
              {217, 240, 163, "0,05 bis 0,10"},
              {254, 224, 139, "0,10 bis 0,15"},
              {253, 174, 97, "0,15 bis 0,25"},
              {244, 109, 67, "0,25 bis 0,35"},
              {190, 30, 40, "über 0,35"},
              Town});
    // Only settlement is singled out, as 8, the Town entry appended after the seven C bands.
    // Forest is classified by its C value like any other cell. The ternary mixes uint8_t(8) with
    // classify's result, so both branches yield the same byte type.
    fill(f, L, [&](int i) {
        return L.use[i] == Siedl ? uint8_t(8) : classify(M.C[i], {0.01, 0.05, 0.1, 0.15, 0.25, 0.35});
    });
    v.push_back(std::move(f));

    f = make(
        "5211", "Potentielle Eutrophierungsgefahr, Ausgangszustand", "Landschaftsmodell", "Gefährdungsstufe",
        "1995", {"Gefahr des Eintrags von", "Bodenmaterial und", "Phosphor in die", "Fließgewässer."},
        {"Gefährdet sind Ackerflächen mit hohem Bodenabtrag, die nahe an einem Gewässer liegen. Das "
         "abgetragene Bodenmaterial trägt Phosphor in die Bäche und fördert dort das Wachstum von Algen.",
         "Mittlere bis sehr hohe Gefahr besteht auf {pct .=3-5|.=1-5} % der Ackerfläche; bei einem Abtrag "
         "über 7,5 t/ha (Abb. CD.5.2.6) auf {pct .=3-5|526=5-8&.=1-5} %."},
        eutroLegend());
    // Figure 5314 in the scenario file applies the same eutroClass and eutroLegend to eutroScen,
    // so its captions can compare class ranges with this figure's "5211=4-5" and "5211=3-5".
    fill(f, L, [&](int i) { return eutroClass(L, M, i, M.eutro[i]); });
    v.push_back(std::move(f));
    return v;
}
