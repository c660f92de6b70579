#pragma once

#include <memory>

#include <QDateTime>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

#include "tools/report/SystemReport.h"

class QPagedPaintDevice;
class QPainter;
class QTextDocument;

namespace nocturna::tools {

// The system-quality report laid out on landscape A4 pages with 10 mm margins: the header
// (picture, title, object name, date and time boxes), the station table, the unit table,
// the summary, and "N из M" at the foot of every page. The same pages go to the preview,
// the printer, PDF files and pictures; the editable copy (ODT or HTML) is the document
// without the page feet.
class ReportDocument {
  public:
    ReportDocument(const SystemReport& report, const QDateTime& when);
    ~ReportDocument();

    ReportDocument(const ReportDocument&) = delete;
    ReportDocument& operator=(const ReportDocument&) = delete;

    int PageCount() const;
    // Paints page (0-based) into target, the whole sheet in the painter's units.
    void PaintPage(QPainter& painter, int page, const QRectF& target) const;

    // Sets the device's page to landscape A4 without margins of the device's own.
    static void SetPage(QPagedPaintDevice& device);
    // Every page onto a device already set up (printer, PDF writer). False when it could
    // not start.
    bool Print(QPagedPaintDevice& device) const;
    bool WritePdf(const QString& file) const;
    QImage PageImage(int page, double dpi) const;
    // Page 1 into file, the following pages beside it with "-2", "-3", ... before the
    // extension; the format follows the extension (PNG, JPEG). False when one cannot be
    // written.
    bool WriteImages(const QString& file) const;
    // The files WriteImages writes, page 1 first.
    QStringList ImageFiles(const QString& file) const;
    // The editable copies.
    bool WriteOdt(const QString& file) const;
    bool WriteHtml(const QString& file) const;

    // The document itself, for its text.
    const QTextDocument& Document() const { return *document_; }

  private:
    std::unique_ptr<QTextDocument> document_;
};

}  // namespace nocturna::tools
