#pragma once

#include <QString>

// Files read over the network (GDAL's /vsicurl/): telling what went wrong when they fail.
namespace mapcontrol::remote {

// Whether GDAL reads the path over the network.
bool isRemote(const QString &gdalPath);

// What keeps a URL (a /vsicurl/ path) from being read, in German with GDAL's reason: "Der
// Server antwortet nicht (…)", "nicht gefunden (HTTP 404)", "Rechnername unbekannt (…)", "Der
// Server meldet einen Fehler (HTTP 500)". Empty when the server gives the file. Asks the server
// once: never on the user-interface thread while a window waits.
QString failure(const QString &gdalPath);

// Forgets what GDAL keeps of the file from earlier requests (its size, whether it exists, its
// blocks), so that the next read asks the server again.
void forget(const QString &gdalPath);

// Cuts every network connection of the program (TCP, not its local sockets), so that reads
// waiting on a server end at once with an error. Only at the end of the program: GDAL has no
// way to call off a read under way, and its time-out is long.
void cutAll();

} // namespace mapcontrol::remote
