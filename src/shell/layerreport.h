#pragma once

// Tells the user, through the messages service, of a map layer's file that is there but
// damaged or unreadable: once per file and run (the log has every occurrence).
void installLayerProblemReport();
