// Figures of chapters 3 and 4: the data basis and the modules of the landscape model.

#include "figkit.h"

using namespace figkit;
using figure::classify;

// Builds the chapter 3 and 4 figures in construction order, which is not ref order (322 before
// 321, 447 before 446). One Figure f is reused: each is moved into v and f is then reassigned from
// make. Description paragraphs keep their brace tokens here. figure::write refuses any paragraph
// still containing a brace, so these must be expanded before writing.
std::vector<Figure> baseFigures(const Landscape &L, const Model &M)
{
    std::vector<Figure> v;

    // Each summary string becomes one line of the info sheet's five. The title wraps at 26 code
    // points into "Landnutzung nach" and "Satellitenbild 1987".
    Figure f = make(
        "322", "Landnutzung nach Satellitenbild 1987", "LANDSAT-5-TM, 12.7.1987", "Nutzungsklasse", "1987",
        {"Überwachte Klassifikation", "einer LANDSAT-5-TM-Szene", "vom Juli 1987 mit 30 m",
         "Bodenauflösung, auf das", "50-m-Raster übertragen."},
        {"Die Ackerflächen liegen auf den lößbedeckten Hochflächen und an den flachen Unterhängen. Grünland "
         "begleitet die Talauen der Wend und ihrer Nebenbäche, Streuobst umgibt die Dörfer. Die steilen "
         "Talhänge und die Kuppen tragen Wald, im Süden vor allem Nadel- und Mischwald.",
         "Acker bedeckt {pct .=1|} % des Gebiets, Grünland und Streuobst {pct .=2-3|} %, Wald {pct .=4-6|} % "
         "und Siedlung {pct .=7|} %.",
         "Einzelne Rasterzellen sind bei der Klassifikation verwechselt worden, besonders Acker und Grünland "
         "im Frühsommer."},
        {{235, 215, 120, "Acker"},
         {140, 200, 100, "Grünland"},
         {190, 225, 120, "Streuobst"},
         {60, 150, 60, "Laubwald"},
         {40, 120, 80, "Mischwald"},
         {20, 80, 60, "Nadelwald"},
         {210, 60, 60, "Siedlung"},
         {60, 110, 220, "Wasserfläche"}});
    // The 1987 classes index the eight-entry legend directly, so they must lie in 1 to 8; a 0
    // would read as nodata.
    fill(f, L, [&](int i) { return M.lu87[i]; });
    v.push_back(std::move(f));

    f = make("321", "Bodengesellschaften nach BÜK200", "BÜK 200, Blatt CC 7918, LGRB", "Bodengesellschaft",
             "1995", {"Bodengesellschaften der", "Bodenübersichtskarte", "1:200 000, generalisiert."},
             {"Die Talauen tragen Auengleye und Braune Auenböden, die Seitentäler Gleye. Auf den Hochflächen "
              "im Norden liegen tiefgründige Parabraunerden aus Löß, an den Hängen sind sie zu Pararendzinen "
              "erodiert; am Hangfuß liegt das Material als Kolluvium. Die Keuperhügel tragen Pelosole und "
              "Braunerden aus Sandstein, die Kalkhochfläche im Süden Rendzinen an den Hängen und Terra fusca "
              "auf den Verebnungen. Pseudogleye finden sich auf den staunassen, flachen Lagen.",
              "Pararendzinen nehmen {pct .=5|} % des Gebiets ein, Pelosole {pct .=6|} %, Parabraunerden aus "
              "Löß {pct .=4|} % und Kolluvien {pct .=3|} %."},
             {{110, 170, 230, "Auengley, Auenboden"},
              {60, 100, 200, "Gley, Anmoorgley"},
              {210, 180, 130, "Kolluvisol"},
              {245, 215, 120, "Parabraunerde aus Löß"},
              {235, 165, 95, "Pararendzina"},
              {180, 120, 90, "Pelosol"},
              {215, 140, 140, "Braunerde aus Sandstein"},
              {160, 150, 210, "Pseudogley"},
              {190, 190, 175, "Rendzina"},
              {200, 95, 55, "Terra fusca"}});
    // Soil codes are written unchanged as class indices into the ten entries above.
    fill(f, L, [&](int i) { return L.soil[i]; });
    v.push_back(std::move(f));

    // Because u8len counts ü as one, the title wraps into "Biotope aus der", "Biotopkartierung"
    // and "Baden-Württemberg", since no two of them fit together within 26.
    f = make("323", "Biotope aus der Biotopkartierung Baden-Württemberg", "Biotopkartierung, LfU",
             "Biotoptyp", "1992",
             {"Nach § 24a NatSchG", "kartierte Biotope, auf", "das 50-m-Raster übertragen."},
             {"An den Bächen säumen gewässerbegleitende Gehölze {adv .=3|5211=7&442=1-9} die offene Flur: "
              "{pct .=3|5211=7&442=1-9} % der Bachzellen außerhalb von Wald und Siedlung (Abb. CD.5.2.11, "
              "CD.4.4.2) tragen sie. Nasswiesen liegen in den Auen.",
              "Magerrasen und Wacholderheiden finden sich an den südexponierten Hängen mit flachgründigen "
              "Kalkböden, Streuobstbestände an den Ortsrändern. Feldhecken und Feldgehölze gliedern die "
              "Ackerflur an den Hängen.",
              "Insgesamt sind {pct .=2-7|} % des Gebiets als Biotop kartiert."},
             {{245, 242, 230, "ohne kartiertes Biotop"},
              {120, 140, 40, "Feldhecke, Feldgehölz"},
              {30, 140, 140, "Gewässerbegl. Gehölz"},
              {70, 110, 230, "Nass-, Feuchtbiotop"},
              {230, 120, 170, "Magerrasen, Heide"},
              {160, 215, 60, "Streuobstbestand"},
              {20, 90, 40, "Naturnaher Wald"}});
    // Study cells without a mapped biotope (0) become class 1, "ohne kartiertes Biotop", instead
    // of nodata. Other biotope codes index entries 2 to 7.
    fill(f, L, [&](int i) { return M.biotope[i] ? M.biotope[i] : 1; });
    v.push_back(std::move(f));

    // Share of mapped biotope area per square kilometre.
    f = make("324", "Biotopausstattung", "Biotopkartierung, LfU", "% der Fläche je km²", "1992",
             {"Anteil kartierter Biotope", "an der Fläche je", "Quadratkilometer."},
             {"Reich an Biotopen sind die Talzüge mit ihren Auen und Gehölzen und die Hänge im Süden.",
              "Mehr als zehn Prozent Biotopfläche haben die Quadratkilometer auf {pct .=5-6|} % des Gebiets, "
              "weniger als drei Prozent die auf {pct .=1-2|} %.",
              "Das Szenario Flächenentzug (Abb. CD.5.3.2) legt neue Biotopflächen an die Bäche und auf die "
              "flachgründigen Kalkhänge."},
             {{250, 250, 235, "unter 1 %"},
              {220, 235, 190, "1 bis 3 %"},
              {170, 210, 140, "3 bis 5 %"},
              {110, 175, 95, "5 bis 10 %"},
              {50, 130, 60, "10 bis 20 %"},
              {15, 80, 35, "über 20 %"}});
    {
        // Per-block tallies over 20 × 20 cell blocks, 30 across and 36 down. The grid must be no
        // wider than 600 and no taller than 720 cells, or block indices of neighbouring rows would
        // collide or overrun the vectors.
        std::vector<float> share(30 * 36, 0), cells(30 * 36, 0);
        for (int i = 0; i < wgrid::W * wgrid::H; ++i)
            if (L.study[i]) {
                // Block index from row i / W and column i % W: row 45, column 130 gives (45 / 20)
                // * 30 + 130 / 20 = 2 * 30 + 6 = 66.
                int k = (i / wgrid::W / 20) * 30 + (i % wgrid::W) / 20;
                cells[k] += 1;
                // The bool adds 1 for each study cell with a mapped biotope.
                share[k] += M.biotope[i] > 0;
            }
        // Shares count only study cells, so a block cut by the boundary is rated by its inside
        // part. fill calls the lambda only for study cells, so their block has cells[k] ≥ 1 and
        // never divides by zero.
        fill(f, L, [&](int i) {
            int k = (i / wgrid::W / 20) * 30 + (i % wgrid::W) / 20;
            // Example: 30 biotope cells out of 400 give 7.5 %, first below 10 at position 3, so
            // the class is 4, "5 bis 10 %".
            return classify(100.0 * share[k] / cells[k], {1, 3, 5, 10, 20});
        });
    }
    v.push_back(std::move(f));

    f = make("421", "Niederschlagsverteilung", "DWD, Regionalisierung", "mm/Jahr", "Mittel 1961-90",
             {"Mittlerer Jahresniederschlag", "1961-1990, mit der Höhe", "regionalisiert."},
             {"Der Niederschlag nimmt mit der Höhe zu, vom Tal der Wend zur Hochfläche im Süden. "
              "Westexponierte Hänge erhalten etwas mehr Niederschlag als die Leeseiten.",
              "{pct .=1-2|} % des Gebiets erhalten weniger als 700 mm im Jahr, {pct .=6-8|} % mehr als 850 "
              "mm; {adv .=3-4|} fallen 700 bis 800 mm ({pct .=3-4|} % des Gebiets).",
              "Der Sommerniederschlag bestimmt den R-Faktor der Bodenabtragsgleichung (Abb. CD.5.2.7)."},
             {{255, 255, 217, "unter 650 mm"},
              {237, 248, 177, "650 bis 700 mm"},
              {199, 233, 180, "700 bis 750 mm"},
              {127, 205, 187, "750 bis 800 mm"},
              {65, 182, 196, "800 bis 850 mm"},
              {29, 145, 192, "850 bis 900 mm"},
              {34, 94, 168, "900 bis 950 mm"},
              {12, 44, 132, "über 950 mm"}});
    // Seven bounds give classes 1 to 8 for the eight entries; 720 mm first falls below 750, giving
    // class 3.
    fill(f, L, [&](int i) { return classify(L.precip[i], {650, 700, 750, 800, 850, 900, 950}); });
    v.push_back(std::move(f));

    f = make("422", "Sickerwassermenge", "Wasserhaushaltsmodul", "mm/Jahr", "1995",
             {"Mittlere jährliche", "Sickerwassermenge nach", "Niederschlag, Verdunstung", "und Boden."},
             {"Die Sickerwassermenge folgt dem Niederschlag, vermindert um die Verdunstung der Nutzung. "
              "Tonige und staunasse Böden lassen weniger Wasser versickern als die Kalkböden der Hochfläche. "
              "In den Siedlungen fließt ein Teil des Niederschlags von versiegelten Flächen ab.",
              "Wald verdunstet mehr als Acker: unter Wald (Abb. CD.4.4.2) versickern auf {pct .=4-7|442=10} "
              "% der Fläche mehr als 250 mm im Jahr, unter Acker auf {pct .=4-7|442=1-7,9} %.",
              "Im ganzen Gebiet liegt die Sickerwassermenge {adv .=3-4|} zwischen 200 und 300 mm ({pct "
              ".=3-4|} % des Gebiets)."},
             {{255, 255, 229, "unter 150 mm"},
              {220, 235, 220, "150 bis 200 mm"},
              {170, 210, 230, "200 bis 250 mm"},
              {110, 170, 220, "250 bis 300 mm"},
              {60, 125, 200, "300 bis 350 mm"},
              {30, 80, 170, "350 bis 400 mm"},
              {10, 40, 120, "über 400 mm"}});
    // Six bounds give classes 1 to 7, matching the seven entries.
    fill(f, L, [&](int i) { return classify(M.seepage[i], {150, 200, 250, 300, 350, 400}); });
    v.push_back(std::move(f));

    // The long title wraps into three lines: "Rasterorientiertes Modell" (25), "der
    // landwirtschaftlichen" (24) and "Nutzung, Ausgangszustand" (24). A sixth line would make
    // write fail.
    f = make("442", "Rasterorientiertes Modell der landwirtschaftlichen Nutzung, Ausgangszustand",
             "Landschaftsmodell, Agrarstatistik", "Nutzung", "1995",
             {"Die Anbauanteile der", "Gemeindestatistik nach", "Standort auf die", "Rasterzellen verteilt."},
             {"Das Modul verteilt die Anbauflächen der Agrarstatistik so auf die Rasterzellen, wie es der "
              "Standort nahelegt. Wald und Siedlung sind aus dem Satellitenbild übernommen.",
              "Grünland liegt in den Auen und an den steilen Hängen: auf Auengley und Gley (Abb. CD.3.2.1) "
              "sind {pct .=8|321=1-2&.=1-9} % der landwirtschaftlichen Fläche Grünland, bei einem LS-Faktor "
              "über 6 (Abb. CD.5.2.9) {pct .=8|529=6-7&.=1-9} %, im ganzen Gebiet {pct .=8|.=1-9} %.",
              "Silomais steht bei über 1,2 GV/ha (Abb. CD.4.4.5) auf {pct .=4|445=4-6&.=1-9} % der "
              "landwirtschaftlichen Fläche, bei unter 0,9 GV/ha auf {pct .=4|445=1-2&.=1-9} %."},
             useLegend());
    // Every study cell is coloured by its Use value, including forest and settlement, which have
    // their own entries.
    fill(f, L, [&](int i) { return L.use[i]; });
    v.push_back(std::move(f));

    // The summary has four lines; the info sheet pads it with a blank line to five.
    f = make("443", "Viehbesatz der Nahbereiche", "Agrarstatistik 1991", "GV/ha LF", "1991",
             {"Großvieheinheiten je ha", "landwirtschaftlich", "genutzter Fläche der", "29 Nahbereiche."},
             {"Die Statistik liegt nur für die Nahbereiche vor; die Abbildungen CD.4.4.4 und CD.4.4.5 "
              "verteilen sie im Raum.",
              "Mehr als 1,2 GV/ha halten die Nahbereiche auf {pct .=4-6|} % des Gebiets, weniger als 0,6 "
              "GV/ha jene auf {pct .=1|} %."},
             {{255, 255, 212, "unter 0,6 GV/ha"},
              {254, 227, 145, "0,6 bis 0,9 GV/ha"},
              {254, 196, 79, "0,9 bis 1,2 GV/ha"},
              {254, 153, 41, "1,2 bis 1,5 GV/ha"},
              {217, 95, 14, "1,5 bis 2,0 GV/ha"},
              {153, 52, 4, "über 2,0 GV/ha"}});
    // Each cell takes its municipality's livestock rate. A negative L.muni is clamped to entry 0,
    // so such cells show that entry's class. There is no settlement entry, so towns are coloured
    // by their municipality too.
    fill(f, L, [&](int i) { return classify(M.muniGv[std::max(0, L.muni[i])], {0.6, 0.9, 1.2, 1.5, 2.0}); });
    v.push_back(std::move(f));

    f = make("444", "Punkt-Dichte Schätzung des Viehbesatzes", "Landschaftsmodell", "GV/km²", "1991",
             {"Kerndichte-Schätzung der", "Großvieheinheiten aus den", "Hofstellen, Bandbreite", "1,5 km."},
             {"Die Tiere werden den Hofstellen in den Dörfern zugeordnet und mit einer Kerndichte-Schätzung "
              "in die Fläche verteilt. So entstehen Schwerpunkte um die viehstarken Dörfer, die an den "
              "Grenzen der Nahbereiche nicht abbrechen.",
              "Mehr als 100 GV/km² erreicht die Dichte auf {pct .=6-7|} % des Gebiets, unter 20 GV/km² "
              "bleibt sie auf {pct .=1|} %."},
             {{255, 247, 236, "unter 20 GV/km²"},
              {253, 212, 158, "20 bis 40 GV/km²"},
              {253, 187, 132, "40 bis 60 GV/km²"},
              {252, 141, 89, "60 bis 80 GV/km²"},
              {239, 101, 72, "80 bis 100 GV/km²"},
              {215, 48, 31, "100 bis 130 GV/km²"},
              {153, 0, 0, "über 130 GV/km²"}});
    // Six bounds give classes 1 to 7. A density of exactly 100 goes to class 6, "100 bis 130",
    // since classify compares with <.
    fill(f, L, [&](int i) { return classify(M.gvDensity[i], {20, 40, 60, 80, 100, 130}); });
    v.push_back(std::move(f));

    // Unlike 443, this legend appends Town, so index 7 is reserved for settlement.
    f = make("445", "Viehbesatz je ha landwirtschaftlich genutzter Fläche", "Landschaftsmodell", "GV/ha LF",
             "1991",
             {"Kerndichte des Viehs", "bezogen auf die", "landwirtschaftlich", "genutzte Fläche im Umkreis."},
             {"Die Dichte des Viehs wird auf die landwirtschaftlich genutzte Fläche im Umkreis bezogen. Wo "
              "viel Wald ist, steigt der Besatz der verbleibenden Flächen; sie erhalten entsprechend mehr "
              "Wirtschaftsdünger.",
              "Mehr als 1,5 GV/ha ergeben sich auf {pct .=5-6|.=1-6} % der Fläche außerhalb der Siedlungen, "
              "weniger als 0,9 GV/ha auf {pct .=1-2|.=1-6} %."},
             {{255, 255, 212, "unter 0,6 GV/ha"},
              {254, 227, 145, "0,6 bis 0,9 GV/ha"},
              {254, 196, 79, "0,9 bis 1,2 GV/ha"},
              {254, 153, 41, "1,2 bis 1,5 GV/ha"},
              {217, 95, 14, "1,5 bis 2,0 GV/ha"},
              {153, 52, 4, "über 2,0 GV/ha"},
              Town});
    // Settlement takes 7, the appended Town entry. Everything else, forest included, is binned
    // into 1 to 6 by its per-hectare value.
    fill(f, L, [&](int i) {
        return L.use[i] == Siedl ? 7 : classify(M.gvPerHa[i], {0.6, 0.9, 1.2, 1.5, 2.0});
    });
    v.push_back(std::move(f));

    // Nine entries: seven value classes, then Forest at 8 and Town at 9.
    f = make("447", "Kulturspezifische Düngung mit organischem Stickstoff", "Landschaftsmodell", "kg N/ha",
             "1995", {"Wirtschaftsdünger-N je", "Hektar und Jahr nach", "Kultur und Viehbesatz."},
             {"Gülle und Festmist werden nach den Ansprüchen der Kulturen verteilt. Die Menge je Hektar "
              "folgt dem Viehbesatz im Umkreis.",
              "Mehr als 80 kg N/ha erhalten {pct .=4-7|442=4} % der Silomaisflächen und {pct .=4-7|442=8} % "
              "des Grünlands (Abb. CD.4.4.2), aber nur {pct .=4-7|442=1,2,5} % der Getreide- und "
              "Rapsflächen. Stilllegungsflächen bleiben ohne organische Düngung."},
             {{247, 252, 240, "keine org. Düngung"},
              {224, 243, 219, "1 bis 40 kg N/ha"},
              {168, 221, 181, "40 bis 80 kg N/ha"},
              {123, 204, 196, "80 bis 120 kg N/ha"},
              {67, 162, 202, "120 bis 170 kg N/ha"},
              {8, 104, 172, "170 bis 220 kg N/ha"},
              {8, 64, 129, "über 220 kg N/ha"},
              Forest,
              Town});
    // Every branch returns uint8_t because a lambda's deduced return type must agree across its
    // returns. Values below 1 kg N/ha give 1, and higher values start at 2. So 100 first passes
    // 120 at position 2 and becomes 4, "80 bis 120 kg N/ha".
    fill(f, L, [&](int i) {
        if (L.use[i] == Siedl)
            return uint8_t(9);
        if (L.use[i] == Wald)
            return uint8_t(8);
        return M.orgN[i] < 1 ? uint8_t(1) : classify(M.orgN[i], {40, 80, 120, 170, 220}, 2);
    });
    v.push_back(std::move(f));

    // Legend order fixes the numbers the lambda below returns: 1 mulch, 2 conventional, 3
    // grassland or fallow, 4 forest, 5 settlement.
    f = make(
        "446", "Rasterzellen mit Mulchsaat (Anteile nach InVeKoS)", "InVeKoS 1995, Landschaftsmodell",
        "Bestellverfahren", "1995",
        {"Mulchsaat nach den", "Gemeindeanteilen des", "InVeKoS, auf Mais- und", "Rübenflächen verteilt."},
        {"Die Anteile der Mulchsaat je Gemeinde stammen aus den Förderanträgen (MEKA) des Integrierten "
         "Verwaltungs- und Kontrollsystems.",
         "Sie werden vor allem den Mais- und Rübenflächen zugeteilt: von ihnen werden {pct .=1|442=3,4,6} % "
         "mit Mulchsaat bestellt, von den Weizen- und Rapsflächen {pct .=1|442=1,5} % (Abb. CD.4.4.2)."},
        {{150, 80, 30, "Mulchsaat"},
         {240, 220, 150, "konventionell bestellt"},
         {140, 195, 110, "Grünland, Stilllegung"},
         Forest,
         Town});
    // The tests run settlement, then forest, then grassland and fallow. So the mulch flag only
    // decides between 1 and 2 for the remaining arable uses.
    fill(f, L, [&](int i) {
        uint8_t u = L.use[i];
        if (u == Siedl)
            return 5;
        if (u == Wald)
            return 4;
        if (u == Gruen || u == Brache)
            return 3;
        return M.mulch[i] ? 1 : 2;
    });
    v.push_back(std::move(f));
    return v;
}
