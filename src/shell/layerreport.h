#pragma once

#include "problems.h"

#include <memory>

// Tells the user, through the messages service, of a map layer's file that is there but
// damaged or unreadable: once per file and run (the log has every occurrence).
std::shared_ptr<mapcontrol::Problems> layerProblemReport();
