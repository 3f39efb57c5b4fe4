/*
 * Names each outcome for the reports and history; Failed, and any value outside the enum, falls
 * through to "failed".
 */
#include "fleet/fleet_types.h"

QString FleetOutcomeName(FleetOutcome outcome)
{
    switch (outcome) {
    case FleetOutcome::New: return QStringLiteral("new");
    case FleetOutcome::Unchanged: return QStringLiteral("unchanged");
    case FleetOutcome::Changed: return QStringLiteral("changed");
    case FleetOutcome::Restored: return QStringLiteral("restored");
    case FleetOutcome::Failed: break;
    }
    return QStringLiteral("failed");
}
