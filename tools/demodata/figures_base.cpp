// Figures of chapters 3 and 4: the data basis and the modules of the landscape model.

#include "figkit.h"

using namespace figkit;
using figure::classify;

std::vector<Figure> baseFigures(const Landscape &L, const Model &M)
{
    std::vector<Figure> v;

    Figure f = make("322", "Landnutzung nach Satellitenbild 1987", "LANDSAT-5-TM, 12.7.1987", "Nutzungsklasse",
                    "1987",
                    {"Überwachte Klassifikation", "einer LANDSAT-5-TM-Szene", "vom Juli 1987 mit 30 m",
                     "Bodenauflösung, auf das", "50-m-Raster übertragen."},
                    {"Die Ackerflächen liegen auf den lößbedeckten Hochflächen und an den flachen Unterhängen.",
                     "Grünland begleitet die Talauen der Wend und ihrer Nebenbäche, Streuobst umgibt die Dörfer.",
                     "Die steilen Talhänge und die Kuppen tragen Wald, im Süden vor allem Nadel- und Mischwald.",
                     "Einzelne Rasterzellen sind bei der Klassifikation verwechselt worden, besonders Acker und "
                     "Grünland im Frühsommer."},
                    {{235, 215, 120, "Acker"},
                     {140, 200, 100, "Grünland"},
                     {190, 225, 120, "Streuobst"},
                     {60, 150, 60, "Laubwald"},
                     {40, 120, 80, "Mischwald"},
                     {20, 80, 60, "Nadelwald"},
                     {210, 60, 60, "Siedlung"},
                     {60, 110, 220, "Wasserfläche"}});
    fill(f, L, [&](int i) { return M.lu87[i]; });
    v.push_back(std::move(f));

    f = make("321", "Bodengesellschaften nach BÜK200", "BÜK 200, Blatt CC 7918, LGRB", "Bodengesellschaft", "1995",
             {"Bodengesellschaften der", "Bodenübersichtskarte", "1:200 000, generalisiert."},
             {"Die Talauen tragen Auengleye und Braune Auenböden, die Seitentäler Gleye.",
              "Auf den Hochflächen im Norden herrschen tiefgründige Parabraunerden aus Löß vor, an den Hängen "
              "sind sie zu Pararendzinen erodiert; am Hangfuß liegt das Material als Kolluvium.",
              "Die Keuperhügel tragen Pelosole und Braunerden aus Sandstein, die Kalkhochfläche im Süden "
              "Rendzinen an den Hängen und Terra fusca auf den Verebnungen.",
              "Pseudogleye finden sich auf den staunassen, flachen Lagen."},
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
    fill(f, L, [&](int i) { return L.soil[i]; });
    v.push_back(std::move(f));

    f = make("323", "Biotope aus der Biotopkartierung Baden-Württemberg", "Biotopkartierung, LfU", "Biotoptyp",
             "1992",
             {"Nach § 24a NatSchG", "kartierte Biotope, auf", "das 50-m-Raster übertragen."},
             {"Gewässerbegleitende Gehölze säumen fast alle Bäche, Nasswiesen liegen in den Auen.",
              "Magerrasen und Wacholderheiden finden sich an den südexponierten Hängen mit flachgründigen "
              "Kalkböden, Streuobstbestände an den Ortsrändern.",
              "Feldhecken und Feldgehölze gliedern die Ackerflur an den Hängen; auf den Hochflächen fehlen sie "
              "weitgehend."},
             {{245, 242, 230, "ohne kartiertes Biotop"},
              {120, 140, 40, "Feldhecke, Feldgehölz"},
              {30, 140, 140, "Gewässerbegl. Gehölz"},
              {70, 110, 230, "Nass-, Feuchtbiotop"},
              {230, 120, 170, "Magerrasen, Heide"},
              {160, 215, 60, "Streuobstbestand"},
              {20, 90, 40, "Naturnaher Wald"}});
    fill(f, L, [&](int i) { return M.biotope[i] ? M.biotope[i] : 1; });
    v.push_back(std::move(f));

    // Share of mapped biotope area per square kilometre.
    f = make("324", "Biotopausstattung", "Biotopkartierung, LfU", "% der Fläche je km²", "1992",
             {"Anteil kartierter Biotope", "an der Fläche je", "Quadratkilometer."},
             {"Reich an Biotopen sind die Talzüge mit ihren Auen und Gehölzen und die Hänge im Süden.",
              "Die intensiv ackerbaulich genutzten Lößflächen haben kaum Biotope; hier liegen die Räume, in "
              "denen das Szenario Flächenentzug ansetzt."},
             {{250, 250, 235, "unter 1 %"},
              {220, 235, 190, "1 bis 3 %"},
              {170, 210, 140, "3 bis 5 %"},
              {110, 175, 95, "5 bis 10 %"},
              {50, 130, 60, "10 bis 20 %"},
              {15, 80, 35, "über 20 %"}});
    {
        std::vector<float> share(30 * 36, 0), cells(30 * 36, 0);
        for (int i = 0; i < wgrid::W * wgrid::H; ++i)
            if (L.study[i]) {
                int k = (i / wgrid::W / 20) * 30 + (i % wgrid::W) / 20;
                cells[k] += 1;
                share[k] += M.biotope[i] > 0;
            }
        fill(f, L, [&](int i) {
            int k = (i / wgrid::W / 20) * 30 + (i % wgrid::W) / 20;
            return classify(100.0 * share[k] / cells[k], {1, 3, 5, 10, 20});
        });
    }
    v.push_back(std::move(f));

    f = make("421", "Niederschlagsverteilung", "DWD, Regionalisierung", "mm/Jahr", "Mittel 1961-90",
             {"Mittlerer Jahresniederschlag", "1961-1990, mit der Höhe", "regionalisiert."},
             {"Der Niederschlag nimmt mit der Höhe zu: von unter 700 mm im Tal der Wend bis über 900 mm auf der "
              "Hochfläche im Süden.",
              "Westexponierte Hänge erhalten etwas mehr Niederschlag als die Leeseiten.",
              "Der Sommerniederschlag bestimmt den R-Faktor der Bodenabtragsgleichung."},
             {{255, 255, 217, "unter 650 mm"},
              {237, 248, 177, "650 bis 700 mm"},
              {199, 233, 180, "700 bis 750 mm"},
              {127, 205, 187, "750 bis 800 mm"},
              {65, 182, 196, "800 bis 850 mm"},
              {29, 145, 192, "850 bis 900 mm"},
              {34, 94, 168, "900 bis 950 mm"},
              {12, 44, 132, "über 950 mm"}});
    fill(f, L, [&](int i) { return classify(L.precip[i], {650, 700, 750, 800, 850, 900, 950}); });
    v.push_back(std::move(f));

    f = make("422", "Sickerwassermenge", "Wasserhaushaltsmodul", "mm/Jahr", "1995",
             {"Mittlere jährliche", "Sickerwassermenge nach", "Niederschlag, Verdunstung", "und Boden."},
             {"Die Sickerwassermenge folgt dem Niederschlag, vermindert um die Verdunstung der Nutzung.",
              "Wald verdunstet mehr als Acker und Grünland; tonige und staunasse Böden lassen weniger Wasser "
              "versickern als die Kalkböden der Hochfläche.",
              "In den Siedlungen fließt ein Teil des Niederschlags von versiegelten Flächen ab."},
             {{255, 255, 229, "unter 150 mm"},
              {220, 235, 220, "150 bis 200 mm"},
              {170, 210, 230, "200 bis 250 mm"},
              {110, 170, 220, "250 bis 300 mm"},
              {60, 125, 200, "300 bis 350 mm"},
              {30, 80, 170, "350 bis 400 mm"},
              {10, 40, 120, "über 400 mm"}});
    fill(f, L, [&](int i) { return classify(M.seepage[i], {150, 200, 250, 300, 350, 400}); });
    v.push_back(std::move(f));

    f = make("442", "Rasterorientiertes Modell der landwirtschaftlichen Nutzung, Ausgangszustand",
             "Landschaftsmodell, Agrarstatistik", "Nutzung", "1995",
             {"Die Anbauanteile der", "Gemeindestatistik nach", "Standort auf die", "Rasterzellen verteilt."},
             {"Das Modul verteilt die Anbauflächen der Agrarstatistik so auf die Rasterzellen, wie es der "
              "Standort nahelegt.",
              "Grünland liegt in den Auen und an den steilen Hängen, Zuckerrüben und Weizen auf den Lößböden, "
              "Silomais dort, wo viel Vieh gehalten wird.",
              "Wald und Siedlung sind aus dem Satellitenbild übernommen."},
             useLegend());
    fill(f, L, [&](int i) { return L.use[i]; });
    v.push_back(std::move(f));

    f = make("443", "Viehbesatz der Nahbereiche", "Agrarstatistik 1991", "GV/ha LF", "1991",
             {"Großvieheinheiten je ha", "landwirtschaftlich", "genutzter Fläche der", "29 Nahbereiche."},
             {"Der Viehbesatz ist in den Nahbereichen mit viel Grünland an den Hängen und auf der Hochfläche "
              "am höchsten.",
              "In den Ackerbaugemeinden auf dem Löß werden wenig Tiere gehalten.",
              "Die Statistik liegt nur für die Nahbereiche vor; die Karten 4.4.5 und 4.4.6 verteilen sie im Raum."},
             {{255, 255, 212, "unter 0,6 GV/ha"},
              {254, 227, 145, "0,6 bis 0,9 GV/ha"},
              {254, 196, 79, "0,9 bis 1,2 GV/ha"},
              {254, 153, 41, "1,2 bis 1,5 GV/ha"},
              {217, 95, 14, "1,5 bis 2,0 GV/ha"},
              {153, 52, 4, "über 2,0 GV/ha"}});
    fill(f, L, [&](int i) { return classify(M.muniGv[std::max(0, L.muni[i])], {0.6, 0.9, 1.2, 1.5, 2.0}); });
    v.push_back(std::move(f));

    f = make("444", "Punkt-Dichte Schätzung des Viehbesatzes", "Landschaftsmodell", "GV/km²", "1991",
             {"Kerndichte-Schätzung der", "Großvieheinheiten aus den", "Hofstellen, Bandbreite", "1,5 km."},
             {"Die Tiere werden den Hofstellen in den Dörfern zugeordnet und mit einer Kerndichte-Schätzung "
              "in die Fläche verteilt.",
              "So entstehen Schwerpunkte um die viehstarken Dörfer, die an den Grenzen der Nahbereiche nicht "
              "abbrechen."},
             {{255, 247, 236, "unter 20 GV/km²"},
              {253, 212, 158, "20 bis 40 GV/km²"},
              {253, 187, 132, "40 bis 60 GV/km²"},
              {252, 141, 89, "60 bis 80 GV/km²"},
              {239, 101, 72, "80 bis 100 GV/km²"},
              {215, 48, 31, "100 bis 130 GV/km²"},
              {153, 0, 0, "über 130 GV/km²"}});
    fill(f, L, [&](int i) { return classify(M.gvDensity[i], {20, 40, 60, 80, 100, 130}); });
    v.push_back(std::move(f));

    f = make("445", "Viehbesatz je ha landwirtschaftlich genutzter Fläche", "Landschaftsmodell", "GV/ha LF",
             "1991",
             {"Kerndichte des Viehs", "bezogen auf die", "landwirtschaftlich", "genutzte Fläche im Umkreis."},
             {"Die Dichte des Viehs wird auf die landwirtschaftlich genutzte Fläche im Umkreis bezogen.",
              "Wo viel Wald ist, steigt der Besatz der verbleibenden Flächen; sie erhalten entsprechend mehr "
              "Wirtschaftsdünger."},
             {{255, 255, 212, "unter 0,6 GV/ha"},
              {254, 227, 145, "0,6 bis 0,9 GV/ha"},
              {254, 196, 79, "0,9 bis 1,2 GV/ha"},
              {254, 153, 41, "1,2 bis 1,5 GV/ha"},
              {217, 95, 14, "1,5 bis 2,0 GV/ha"},
              {153, 52, 4, "über 2,0 GV/ha"},
              Town});
    fill(f, L, [&](int i) {
        return L.use[i] == Siedl ? 7 : classify(M.gvPerHa[i], {0.6, 0.9, 1.2, 1.5, 2.0});
    });
    v.push_back(std::move(f));

    f = make("447", "Kulturspezifische Düngung mit organischem Stickstoff", "Landschaftsmodell", "kg N/ha",
             "1995",
             {"Wirtschaftsdünger-N je", "Hektar und Jahr nach", "Kultur und Viehbesatz."},
             {"Gülle und Festmist werden nach den Ansprüchen der Kulturen verteilt: Silomais und Grünland "
              "erhalten am meisten, Getreide und Raps weniger, Stilllegungsflächen nichts.",
              "Die Menge je Hektar folgt dem Viehbesatz im Umkreis."},
             {{247, 252, 240, "keine org. Düngung"},
              {224, 243, 219, "1 bis 40 kg N/ha"},
              {168, 221, 181, "40 bis 80 kg N/ha"},
              {123, 204, 196, "80 bis 120 kg N/ha"},
              {67, 162, 202, "120 bis 170 kg N/ha"},
              {8, 104, 172, "170 bis 220 kg N/ha"},
              {8, 64, 129, "über 220 kg N/ha"},
              Forest,
              Town});
    fill(f, L, [&](int i) {
        if (L.use[i] == Siedl)
            return uint8_t(9);
        if (L.use[i] == Wald)
            return uint8_t(8);
        return M.orgN[i] < 1 ? uint8_t(1) : classify(M.orgN[i], {40, 80, 120, 170, 220}, 2);
    });
    v.push_back(std::move(f));

    f = make("446", "Rasterzellen mit Mulchsaat (Anteile nach InVeKoS)", "InVeKoS 1995, Landschaftsmodell",
             "Bestellverfahren", "1995",
             {"Mulchsaat nach den", "Gemeindeanteilen des", "InVeKoS, auf Mais- und", "Rübenflächen verteilt."},
             {"Die Anteile der Mulchsaat je Gemeinde stammen aus den Förderanträgen (MEKA) des "
              "Integrierten Verwaltungs- und Kontrollsystems.",
              "Sie werden vor allem den Mais- und Rübenflächen zugeteilt, daneben einigen Raps- und "
              "Weizenschlägen."},
             {{150, 80, 30, "Mulchsaat"},
              {240, 220, 150, "konventionell bestellt"},
              {140, 195, 110, "Grünland, Stilllegung"},
              Forest,
              Town});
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
