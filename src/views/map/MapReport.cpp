/*
 * Builds a system report from the map's objects, name, the host registry and the objects' clock,
 * then shows it modally, stamped with the current date and time.
 */
#include <QDateTime>

#include "tools/ReportWindow.h"
#include "tools/report/SystemReport.h"
#include "views/map/MapWindow.h"

namespace nocturna::app {

void TFormMap::OpenReport() {
    const SystemReport report = BuildSystemReport(ReportInputFromMap(objects_, setup_.name),
                                                  host_.registry, objects_.Now());
    tools::TFormReport window(this, report, QDateTime::currentDateTime());
    window.exec();
}

}  // namespace nocturna::app
