/*
 * Defines the program's four logging categories, each showing warnings and worse by default.
 */
#include "logging.h"

Q_LOGGING_CATEGORY(lcMapControl, "pelarix.mapcontrol", QtWarningMsg)
Q_LOGGING_CATEGORY(lcData, "pelarix.data", QtWarningMsg)
Q_LOGGING_CATEGORY(lcRtf, "pelarix.rtf", QtWarningMsg)
Q_LOGGING_CATEGORY(lcWork, "pelarix.workfolder", QtWarningMsg)
