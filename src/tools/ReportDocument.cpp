/*
 * Builds the report as one HTML text in a QTextDocument laid out at 96 dpi on a page the size of
 * the body (landscape A4 less margins and foot), then cuts that long layout into pages by
 * clipping. PaintPage scales one body-height band onto a sheet, adds the margins and draws the
 * page number below it. Printing, PDF and pictures all go through PaintPage, while the ODT and
 * HTML copies write the document itself.
 */
#include "tools/ReportDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextDocument>
#include <QTextDocumentWriter>

#include "ui/QtText.h"

namespace nocturna::tools {
namespace {

using app::Q;

constexpr double kMmPerInch = 25.4;
// The document is laid out in pixels of a 96 dpi device, whatever it is painted on.
constexpr double kLayoutDpi = 96.0;
constexpr double kPageWidthMm = 297.0;
constexpr double kPageHeightMm = 210.0;
constexpr double kMarginMm = 10.0;
// Height kept under the body of each page for the page number line.
constexpr double kFootMm = 8.0;
constexpr double kPdfDpi = 300.0;
constexpr int kPictureSize = 72;
// Resource name of the header picture: the img tag in Html uses it and WriteHtml replaces it.
const QString kPictureName = "nocturna-report-picture";
const QString kSystemName = "Velora";

double LayoutPixels(double mm) {
    return mm / kMmPerInch * kLayoutDpi;
}

// A page's text area is 277 by 182 mm (297 − 2·10 and 210 − 2·10 − 8), which LayoutPixels turns
// into about 1047 by 688 pixels at 96 pixels per 25.4 mm.
QSizeF BodySize() {
    return {LayoutPixels(kPageWidthMm - 2 * kMarginMm),
            LayoutPixels(kPageHeightMm - 2 * kMarginMm - kFootMm)};
}

// The header's picture: a street lamp over a road with its light cone.
QImage HeaderPicture() {
    // The ground is transparent so only the shapes show in the header cell; the cone is filled
    // first so the lamp head painted later covers its top.
    QImage image(kPictureSize, kPictureSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath cone;
    cone.moveTo(44, 18);
    cone.lineTo(60, 64);
    cone.lineTo(28, 64);
    cone.closeSubpath();
    painter.fillPath(cone, QColor(255, 214, 64, 150));
    painter.setPen(QPen(QColor(40, 52, 72), 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(16, 66, 16, 10);
    painter.drawLine(16, 10, 40, 10);
    painter.setBrush(QColor(40, 52, 72));
    painter.drawRoundedRect(QRectF(34, 10, 20, 8), 3, 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 200, 0));
    painter.drawEllipse(QPointF(44, 19), 5, 3);
    painter.setPen(QPen(QColor(90, 90, 90), 3));
    painter.drawLine(4, 67, 68, 67);
    return image;
}

QString Cell(const std::string& text) {
    QString shown = Q(text);
    // A cell of lines ends with a line break; on paper that would be an empty last line.
    while (shown.endsWith('\n')) {
        shown.chop(1);
    }
    // Escaping comes before the line breaks become <br/>, so only the text is escaped and the
    // added tags stay tags.
    return shown.toHtmlEscaped().replace('\n', "<br/>");
}

QString Table(const ReportTable& table) {
    QString html =
        "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\" "
        "style=\"border-collapse: collapse; border-color: #808080;\">";
    // Row 0 is taken as the header, with th cells in a tinted thead row; every other row gets td
    // cells. An empty table gives only the table tags.
    for (std::size_t row = 0; row < table.size(); ++row) {
        html += row == 0 ? "<thead><tr style=\"background-color: #dde4ee;\">" : "<tr>";
        for (const std::string& cell : table[row]) {
            html += row == 0 ? "<th>" + Cell(cell) + "</th>" : "<td>" + Cell(cell) + "</td>";
        }
        html += row == 0 ? "</tr></thead>" : "</tr>";
    }
    return html + "</table>";
}

// Variable values keep their blanks ("75%  (3 из 4)").
QString Kept(const std::string& text) {
    return "<span style=\"white-space: pre;\">" + Q(text).toHtmlEscaped() + "</span>";
}

// Every text taken from the report is escaped; the fixed titles and the date and time formats go
// in as they are.
QString Html(const SystemReport& report, const QDateTime& when) {
    QString html = "<html><body style=\"font-family: 'DejaVu Sans', Arial; font-size: 9pt;\">";
    html +=
        "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"4\"><tr>"
        "<td width=\"90\"><img src=\"" +
        kPictureName +
        "\" width=\"72\" height=\"72\"/></td>"
        "<td align=\"center\"><p style=\"font-size: 14pt; font-weight: bold;\">"
        "Отчёт о качестве работы системы &quot;" +
        kSystemName + "&quot;</p><p style=\"font-size: 20pt; font-weight: bold;\">" +
        Q(report.objectName).toHtmlEscaped() +
        "</p></td>"
        "<td width=\"170\"><table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" "
        "width=\"100%\" style=\"border-collapse: collapse;\">"
        "<tr><td>Дата</td><td align=\"center\">" +
        when.toString("dd.MM.yyyy") + "</td></tr><tr><td>Время</td><td align=\"center\">" +
        when.toString("HH:mm:ss") + "</td></tr></table></td></tr></table>";
    html += "<h3>Базовые станции LoRa</h3>" + Table(report.stations);
    html += "<h3>Блоки управления светильниками Kandela</h3>" + Table(report.units);
    html +=
        "<table style=\"margin-top: 14px;\" cellpadding=\"3\"><tr><td>Базовых станций "
        "исправно: " +
        Kept(report.stationShare) +
        "</td></tr><tr><td>Блоков управления светильниками Kandela исправно: " +
        Kept(report.unitShare) + "</td></tr></table></body></html>";
    return html;
}

// A device of the layout's resolution, so lines break alike on screen, paper and files.
QPaintDevice& LayoutDevice() {
    // Made once on first use and shared by every document. Its dots per metre are 96 / 25.4 · 1000
    // ≈ 3779.5, rounded to 3780.
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        const int dotsPerMetre = static_cast<int>(kLayoutDpi / kMmPerInch * 1000.0 + 0.5);
        image.setDotsPerMeterX(dotsPerMetre);
        image.setDotsPerMeterY(dotsPerMetre);
        return image;
    }();
    return device;
}

}  // namespace

ReportDocument::ReportDocument(const SystemReport& report, const QDateTime& when)
    : document_(std::make_unique<QTextDocument>()) {
    // Order matters: the layout device, then the picture resource the HTML refers to, then the
    // HTML, then the body page size that splits the layout into pages.
    document_->documentLayout()->setPaintDevice(&LayoutDevice());
    document_->addResource(QTextDocument::ImageResource, QUrl(kPictureName), HeaderPicture());
    document_->setHtml(Html(report, when));
    document_->setPageSize(BodySize());
}

ReportDocument::~ReportDocument() = default;

int ReportDocument::PageCount() const {
    return document_->pageCount();
}

void ReportDocument::PaintPage(QPainter& painter, int page, const QRectF& target) const {
    // Target units per millimetre, taking the smaller so the whole sheet fits: a 2970 by 2100
    // target gives 10. Dividing by about 3.78 layout pixels per millimetre gives a scale of about
    // 2.65 from layout pixels to target units.
    const double unitsPerMm =
        std::min(target.width() / kPageWidthMm, target.height() / kPageHeightMm);
    const double scale = unitsPerMm / LayoutPixels(1.0);
    const QSizeF body = BodySize();
    painter.save();
    painter.translate(target.topLeft() + QPointF(kMarginMm, kMarginMm) * unitsPerMm);
    painter.scale(scale, scale);
    // Page n is the band that starts n body heights down the long layout. It is shifted up to the
    // origin and clipped so lines of the pages before and after do not show.
    const QRectF visible(0, page * body.height(), body.width(), body.height());
    painter.save();
    painter.translate(0, -visible.top());
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = visible;
    context.palette.setColor(QPalette::Text, Qt::black);
    painter.setClipRect(visible);
    document_->documentLayout()->draw(&painter, context);
    // This restore drops the shift and the clip, so the foot is drawn just below the body, still
    // at the margins' offset and the page's scale.
    painter.restore();
    QFont font("DejaVu Sans");
    // 3.5 mm is 13.2 layout pixels, truncated to 13; the painter's scale enlarges it with the
    // rest.
    font.setPixelSize(static_cast<int>(LayoutPixels(3.5)));
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(0, body.height(), body.width(), LayoutPixels(kFootMm)),
                     Qt::AlignHCenter | Qt::AlignBottom,
                     QString("%1 из %2").arg(page + 1).arg(PageCount()));
    painter.restore();
}

void ReportDocument::SetPage(QPagedPaintDevice& device) {
    // With zero device margins, the painter's area is the whole sheet and the 10 mm margins drawn
    // by PaintPage are the only ones.
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

bool ReportDocument::Print(QPagedPaintDevice& device) const {
    QPainter painter;
    if (!painter.begin(&device)) {
        return false;
    }
    // The device's page without margins: the sheet itself.
    const QRectF target(0, 0, painter.device()->width(), painter.device()->height());
    for (int page = 0; page < PageCount(); ++page) {
        // newPage runs only between pages, since begin already opened the first; with no pages the
        // loop is skipped and only end runs.
        if (page > 0 && !device.newPage()) {
            return false;
        }
        PaintPage(painter, page, target);
    }
    return painter.end();
}

bool ReportDocument::WritePdf(const QString& file) const {
    QPdfWriter writer(file);
    writer.setResolution(static_cast<int>(kPdfDpi));
    writer.setCreator("Nocturna");
    writer.setTitle("Отчёт о качестве работы системы");
    // The page is set before Print begins painting, so the first page already has the landscape
    // size.
    SetPage(writer);
    return Print(writer);
}

QImage ReportDocument::PageImage(int page, double dpi) const {
    // At 150 dpi a page is 1754 by 1240 pixels: 297 · 150 / 25.4 ≈ 1753.9 and 210 · 150 / 25.4 ≈
    // 1240.2, each rounded.
    const double dotsPerMm = dpi / kMmPerInch;
    QImage image(static_cast<int>(kPageWidthMm * dotsPerMm + 0.5),
                 static_cast<int>(kPageHeightMm * dotsPerMm + 0.5), QImage::Format_RGB32);
    image.fill(Qt::white);
    const int dotsPerMetre = static_cast<int>(dotsPerMm * 1000.0 + 0.5);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    PaintPage(painter, page, QRectF(0, 0, image.width(), image.height()));
    return image;
}

QStringList ReportDocument::ImageFiles(const QString& file) const {
    const QFileInfo info(file);
    QStringList files;
    for (int page = 0; page < PageCount(); ++page) {
        // Page 1 keeps the chosen name; for 'out/r.png', page 2 is 'out/r-2.png'. completeBaseName
        // keeps inner dots, so 'a.b.png' gives 'a.b-2.png', and a name without a suffix gets no
        // dot.
        files << (page == 0 ? file
                            : info.path() + "/" + info.completeBaseName() + "-" +
                                  QString::number(page + 1) +
                                  (info.suffix().isEmpty() ? QString() : "." + info.suffix()));
    }
    return files;
}

bool ReportDocument::WriteImages(const QString& file) const {
    constexpr double kImageDpi = 150.0;
    const QStringList files = ImageFiles(file);
    for (int page = 0; page < files.size(); ++page) {
        // save picks the format from the suffix; the first failure stops the loop, and the pages
        // before it stay written.
        if (!PageImage(page, kImageDpi).save(files[page])) {
            return false;
        }
    }
    return true;
}

bool ReportDocument::WriteOdt(const QString& file) const {
    // Opened here: Qt's ODF writer, left to open a file it cannot, also loses its own memory.
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    // Only the document's text goes out; the page numbers are drawn by PaintPage and are not part
    // of it.
    QTextDocumentWriter writer(&out, "odf");
    return writer.write(document_.get()) && out.flush();
}

bool ReportDocument::WriteHtml(const QString& file) const {
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    // The picture goes inside the file, so the copy stands alone.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    HeaderPicture().save(&buffer, "PNG");
    QString text = document_->toHtml();
    // The resource name in the exported img tag becomes an inline base64 PNG.
    text.replace("src=\"" + kPictureName + "\"",
                 "src=\"data:image/png;base64," + QString::fromLatin1(png.toBase64()) + "\"");
    const QByteArray html = text.toUtf8();
    return out.write(html) == html.size() && out.flush();
}

}  // namespace nocturna::tools
