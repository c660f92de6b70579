// Pictures of the label and report windows for the documentation, drawn by the real windows
// offscreen: docs/tool-screenshots.sh runs it with the folder to write into.

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPrintPreviewWidget>
#include <QTimer>

#include "ReportSite.h"
#include "support/TempDir.h"
#include "tools/BarcodeWindow.h"
#include "tools/LabelDesigner.h"
#include "tools/ReportWindow.h"
#include "tools/labels/LabelTemplate.h"

using namespace nocturna;

namespace {

// The window is shown and the event queue is drained five times so that layout and delayed
// painting finish before grab() copies the widget; the result is false if the image file cannot be
// written.
bool Save(QWidget& window, const QString& file) {
    window.show();
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
    return window.grab().save(file);
}

}  // namespace

// Exactly one argument, the output folder, is required: the exit code is 2 on wrong usage, 1 if
// any picture failed and 0 if all were saved.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        qWarning("usage: tool_screenshots FOLDER");
        return 2;
    }
    // fromLocal8Bit reads the folder name in the system's encoding, so a non-ASCII path works.
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // The windows get a temporary data folder, so files they write stay out of the output folder.
    testing::TempDir data;
    // Each save is folded in with &=, so a failed picture does not stop the ones after it.
    bool saved = true;

    // The label window opens in Print mode with a fixed title and number, so the picture is the
    // same on each run.
    tools::TFormBarcode label(nullptr, data.Path(), "БУС 010203", "12345",
                              tools::TFormBarcode::Mode::Print);
    label.resize(560, 330);
    saved &= Save(label, out.filePath("console-label.png"));

    // The designer edits a copy of the label's template, with Barcode.fr3 kept in the temporary
    // folder.
    LabelTemplate edited = label.Label();
    tools::LabelDesigner designer(nullptr, edited, data.Path() / "Barcode.fr3");
    designer.resize(940, 640);
    // Row 2, the third object in the list, is made current before the picture is taken.
    designer.ObjectList()->setCurrentRow(2);
    saved &= Save(designer, out.filePath("console-label-designer.png"));

    testing::ReportSite site;
    // Six units with serials 20 to 25 and state 0 are added so the report's unit table has rows to
    // show.
    site.input.mapName = "Парк Победы";
    for (std::uint32_t serial = 20; serial < 26; ++serial) {
        site.input.units.push_back(
            {DevEuiFromParts({1, 2, 3, 0}, serial), "Аллея, опора " + std::to_string(serial), 0});
    }
    const SystemReport report = BuildSystemReport(site.input, site.registry, site.kNow);
    // The report window gets a fixed time, so the picture does not change from run to run.
    const QDateTime when(QDate(2026, 12, 16), QTime(21, 5, 9));
    tools::TFormReport window(nullptr, report, when);
    window.resize(1100, 760);
    saved &= Save(window, out.filePath("console-report.png"));
    // The first page of the report document is also saved as its own picture.
    saved &= window.Document().PageImage(0, 110).save(out.filePath("report-page.png"));
    return saved ? 0 : 1;
}
