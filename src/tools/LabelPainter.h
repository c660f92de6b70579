#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

#include "tools/labels/LabelTemplate.h"

class QPainter;
class QPagedPaintDevice;
class QPrinter;

namespace nocturna::tools {

// Paints a label template: rectangles, texts and Code 39 bar codes (zint) at their places in
// millimetres. The same painting serves the screen, pictures, PDF files and printers.

// Paints the whole page into target (device units of the painter), scaled to fit it with
// the page's proportions kept and centred. A bar code that cannot be encoded shows its
// reason in red in its place.
void PaintLabel(QPainter& painter, const LabelTemplate& label, const QRectF& target);

// The label as a picture of dpi dots per inch, white background.
QImage RenderLabelImage(const LabelTemplate& label, double dpi);

// Sets the device's page to the label's (millimetres, portrait or landscape) with no margins;
// the label's own margins are part of its painting.
void SetLabelPage(QPagedPaintDevice& device, const LabelTemplate& label);

// Prints onto a printer set up by the caller: the label scaled to the printer's page. False
// when the printer could not start.
bool PrintLabel(QPrinter& printer, const LabelTemplate& label);

// Writes the label as a one-page PDF file. False when it cannot be written.
bool WriteLabelPdf(const QString& file, const LabelTemplate& label);

}  // namespace nocturna::tools
