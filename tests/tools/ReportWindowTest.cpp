// The system report on paper: rendered to PDF and read back with pdftotext, exported as
// pictures and as the editable copies, and its preview window's tool bar.

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QtTest>

#include <memory>

#include "ReportSite.h"
#include "app/AppTestSupport.h"
#include "app/ModalAnswers.h"
#include "support/ExternalTool.h"
#include "support/TempDir.h"
#include "tools/ReportDocument.h"
#include "tools/ReportWindow.h"
#include "ui/ConfirmDialog.h"

using namespace nocturna;
using nocturna::testing::ReportSite;
using nocturna::testing::TempDir;
using nocturna::tools::ReportDocument;
using nocturna::tools::TFormReport;

namespace {

// A fixed moment, so the tests can look for its date and time printed in the report.
const QDateTime kWhen(QDate(2026, 12, 16), QTime(21, 5, 9));

QString PathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// Each call builds a new site and its report for the site's fixed kNow.
SystemReport SiteReport() {
    ReportSite site;
    return BuildSystemReport(site.input, site.registry, ReportSite::kNow);
}

// The lines of the PDF's text with their layout.
QStringList PdfLines(const QString& pdf) {
    const auto run = nocturna::testing::PdfText(pdf);
    if (!run.found) {
        // When pdftotext cannot be run it warns and returns an empty list, so LineWith gives -1
        // and the callers' checks fail instead of indexing.
        qWarning("%s", qPrintable(run.missing));
        return {};
    }
    // Splitting on newlines keeps each table row on one line, which is what the row checks match
    // against.
    return QString::fromUtf8(run.output).split('\n');
}

// The blank before `second` over the blank before `first`, where the three words follow each
// other on one line: about 2 when `second` stands two blanks after `first` and `first` one
// blank after `before`. Text extraction collapses blanks, so the positions tell.
double BlankRatio(const QList<nocturna::testing::PdfWord>& words, const QString& before,
                  const QString& first, const QString& second) {
    for (int i = 0; i + 2 < words.size(); ++i) {
        if (words[i].text == before && words[i + 1].text == first && words[i + 2].text == second &&
            words[i].yMin == words[i + 2].yMin) {
            // Example: before ends at x 100, first runs from 104 to 120 and second starts at 128,
            // so one = 4, two = 8 and the ratio is 2.
            const double one = words[i + 1].xMin - words[i].xMax;
            const double two = words[i + 2].xMin - words[i + 1].xMax;
            // A gap of zero or less gives 0 rather than dividing by it, and the 1.6 to 2.4 check
            // then fails.
            return one > 0 ? two / one : 0.0;
        }
    }
    // Not found also gives 0, which fails the caller's range check.
    return 0.0;
}

int LineWith(const QStringList& lines, const QString& text) {
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].contains(text)) {
            return i;
        }
    }
    return -1;
}

}  // namespace

class ReportWindowTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<TempDir> dir_;

  private slots:
    void init() { dir_ = std::make_unique<TempDir>(); }
    void cleanup() {
        nocturna::testing::ExpectModalsAnswered();
        dir_.reset();
    }

    void pdfCarriesTheTextsOfTheReport() {
        // Fails at once with an install hint if pdftotext is missing, rather than with empty text
        // further on.
        QVERIFY2(!QStandardPaths::findExecutable("pdftotext").isEmpty(),
                 "pdftotext not found: install the Debian package poppler-utils");
        ReportDocument document(SiteReport(), kWhen);
        const QString pdf = PathText(dir_->Path() / "report.pdf");
        QVERIFY(document.WritePdf(pdf));
        const QStringList lines = PdfLines(pdf);
        const QString text = lines.join('\n');
        QVERIFY2(text.contains("Отчёт о качестве работы системы \"Velora\""), qPrintable(text));
        QVERIFY(text.contains("\"Парк Победы\""));
        QVERIFY(text.contains("16.12.2026"));
        QVERIFY(text.contains("21:05:09"));
        QVERIFY(text.contains("Базовые станции LoRa"));
        QVERIFY(text.contains("Блоки управления светильниками Kandela"));
        // The variables: "75%  (3 из 4)", the blank before the bracket twice as wide as a
        // single one.
        const int stations = LineWith(lines, "Базовых станций исправно:");
        QVERIFY(stations >= 0);
        // Three of the four stations work, which gives 75%.
        QVERIFY2(lines[stations].contains(QRegularExpression("исправно: 75%\\s+\\(3 из 4\\)$")),
                 qPrintable(lines[stations]));
        const int units = LineWith(lines, "Блоков управления светильниками Kandela исправно:");
        QVERIFY(units >= 0);
        // Two of the three units were heard, and 2 / 3 ≈ 66.7 is shown as 66%, so the share is cut
        // down, not rounded.
        QVERIFY2(lines[units].contains(QRegularExpression("исправно: 66%\\s+\\(2 из 3\\)$")),
                 qPrintable(lines[units]));
        nocturna::testing::ToolRun run;
        const auto words = nocturna::testing::PdfWords(pdf, run);
        for (const auto& [share, bracket] :
             {std::pair{QString("75%"), QString("(3")}, std::pair{QString("66%"), QString("(2")}}) {
            const double ratio = BlankRatio(words, "исправно:", share, bracket);
            // The bounds allow for the font's spacing around the nominal ratio of 2.
            QVERIFY2(ratio > 1.6 && ratio < 2.4, qPrintable(share + " " + QString::number(ratio)));
        }
        // The station table, in map order.
        QVERIFY(QRegularExpression("1\\s+00800000A0000910\\s+Крыша школы\\s+Работает")
                    .match(text)
                    .hasMatch());
        // The third station has no name and does not work, so its number and id are followed only
        // by the status word.
        QVERIFY(QRegularExpression("3\\s+00800000A0000912\\s+Недоступна").match(text).hasMatch());
        // The unit never heard: its row holds number, DevEUI, serial and location only.
        const int unheard = LineWith(lines, "0102030000000007");
        QVERIFY(unheard >= 0);
        // The whole line is anchored, so any extra value in the row fails the match.
        QVERIFY2(QRegularExpression("^\\s*2\\s+0102030000000007\\s+7\\s+Склад\\s*$")
                     .match(lines[unheard])
                     .hasMatch(),
                 qPrintable(lines[unheard]));
        // The unit heard by two stations: two lines in its cell, one below the other.
        const int first = LineWith(lines, "00800000A0000910: -80 dB (+7.5 dB)");
        const int second = LineWith(lines, "00800000A0000911: -95 dB (-3.0 dB)");
        QVERIFY2(first >= 0 && second >= 0, qPrintable(text));
        QVERIFY(second > first);
        // The first reception line shares the line of the rest of the unit's row.
        QVERIFY(lines[first].contains("0102030000000005"));
        QVERIFY(lines[first].contains("Фотодатчик"));
        QVERIFY(lines[first].contains("12.3"));
        // The unit's clock was set 75 seconds behind kNow, and 75 s is printed as 1 minute 15
        // seconds after a minus.
        QVERIFY(lines[first].contains("- 1 м 15 c"));
        // The page foot.
        QVERIFY2(text.contains("1 из 1"), qPrintable(text));
    }

    void manyUnitsRunOverSeveralPagesWithTheirFeet() {
        ReportSite site;
        // Sixty units, serials 100 to 159, none of them in the registry, so none is heard.
        for (std::uint32_t serial = 100; serial < 160; ++serial) {
            site.input.units.push_back(
                {DevEuiFromParts({1, 2, 3, 0}, serial), "Опора " + std::to_string(serial), 0});
        }
        ReportDocument document(BuildSystemReport(site.input, site.registry, ReportSite::kNow),
                                kWhen);
        QVERIFY(document.PageCount() >= 2);
        const QString pdf = PathText(dir_->Path() / "long.pdf");
        QVERIFY(document.WritePdf(pdf));
        const QString text = PdfLines(pdf).join('\n');
        const QString pages = QString::number(document.PageCount());
        QVERIFY2(text.contains("1 из " + pages), qPrintable(text));
        QVERIFY(text.contains(pages + " из " + pages));
        QVERIFY(text.contains("Опора 159"));
        // 2 heard out of 3 + 60 = 63 units is about 3.2%, shown as 3%.
        QVERIFY(text.contains(QRegularExpression("исправно: 3%\\s+\\(2 из 63\\)")));
    }

    void picturesOnePerPage() {
        ReportDocument document(SiteReport(), kWhen);
        const QString png = PathText(dir_->Path() / "report.png");
        QVERIFY(document.WriteImages(png));
        const QImage page(png);
        QVERIFY(!page.isNull());
        // A4 landscape at 150 dpi.
        QCOMPARE(page.width(), 1754);
        QCOMPARE(page.height(), 1240);
        // Not a blank sheet: the tables drew their lines.
        int dark = 0;
        // Sampling every fourth pixel in both directions reads about 439 × 310 points, of which
        // more than 500 must be dark.
        for (int y = 0; y < page.height(); y += 4) {
            for (int x = 0; x < page.width(); x += 4) {
                dark += qGray(page.pixel(x, y)) < 128 ? 1 : 0;
            }
        }
        QVERIFY2(dark > 500, qPrintable(QString::number(dark)));
        const QString jpeg = PathText(dir_->Path() / "report.jpg");
        // The same pages written as JPEG, chosen by the file's suffix.
        QVERIFY(document.WriteImages(jpeg));
        QVERIFY(!QImage(jpeg).isNull());
        // A one-page report writes only the chosen file, with no second-page file beside it.
        QVERIFY(!QFileInfo::exists(PathText(dir_->Path() / "report-2.png")));
    }

    void editableCopiesHoldTheTexts() {
        ReportDocument document(SiteReport(), kWhen);
        const QString html = PathText(dir_->Path() / "report.html");
        QVERIFY(document.WriteHtml(html));
        QFile file(html);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // The two spaces before the bracket survive in the HTML text.
        QVERIFY(text.contains("75%  (3 из 4)"));
        QVERIFY(text.contains("data:image/png;base64,"));
        QTextDocument back;
        back.setHtml(text);
        // Parsing the HTML back checks that the unheard unit's DevEUI is in the document text.
        QVERIFY(back.toPlainText().contains("0102030000000007"));
        const QString odt = PathText(dir_->Path() / "report.odt");
        QVERIFY(document.WriteOdt(odt));
        QFile zip(odt);
        QVERIFY(zip.open(QIODevice::ReadOnly));
        // An OpenDocument file is a zip whose first entry names its type.
        const QByteArray head = zip.read(100);
        QVERIFY(head.startsWith("PK"));
        QVERIFY(head.contains("mimetypeapplication/vnd.oasis.opendocument.text"));
    }

    void windowExportsAndPrints() {
        QStringList asked;
        QStringList errors;
        int printed = 0;
        const QString printerPdf = PathText(dir_->Path() / "printer.pdf");
        TFormReport::Hooks hooks;
        // Each export picks its answer by the filter's prefix; the HTML filter gets an empty
        // string, which counts as cancelling.
        hooks.askFile = [&](const QString& title, const QString& filter, QWidget*) {
            asked << filter;
            if (filter.startsWith("PDF")) {
                return PathText(dir_->Path() / "out.pdf");
            }
            if (filter.startsWith("PNG")) {
                return PathText(dir_->Path() / "out.png");
            }
            if (filter.startsWith("OpenDocument")) {
                return PathText(dir_->Path() / "no-folder" / "out.odt");
            }
            Q_UNUSED(title);
            return QString();
        };
        hooks.askPrinter = [&](QPrinter& printer, QWidget*) {
            ++printed;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(printerPdf);
            return true;
        };
        hooks.showError = [&errors](const QString& text) { errors << text; };
        TFormReport window(nullptr, SiteReport(), kWhen, hooks);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.objectName(), QString("FormReport"));
        QCOMPARE(window.Preview()->pageCount(), 1);
        window.pdfItem->trigger();
        window.pictureItem->trigger();
        // A cancelled save writes nothing and reports nothing.
        window.htmlItem->trigger();  // cancelled: nothing written, nothing said
        QVERIFY(errors.isEmpty());
        window.odtItem->trigger();  // a folder that is not there
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors[0].startsWith("Не удалось сохранить отчёт"));
        // One question per export, four in all, including the cancelled one.
        QCOMPARE(asked.size(), 4);
        QVERIFY(QFileInfo::exists(PathText(dir_->Path() / "out.pdf")));
        QVERIFY(QFileInfo::exists(PathText(dir_->Path() / "out.png")));
        // Printing goes through askPrinter to a PDF that is then read back.
        window.printItem->trigger();
        QCOMPARE(printed, 1);
        const QString text = PdfLines(printerPdf).join('\n');
        QVERIFY(text.contains(QRegularExpression("исправно: 75%\\s+\\(3 из 4\\)")));
        QVERIFY(text.contains("0102030000000007"));
    }

    // The save dialog asks about the chosen file only; the other pages' files beside it are
    // replaced only after the operator says yes.
    void picturesAskBeforeReplacingTheFollowingPages() {
        ReportSite site;
        for (std::uint32_t serial = 100; serial < 160; ++serial) {
            site.input.units.push_back({DevEuiFromParts({1, 2, 3, 0}, serial), "Опора", 0});
        }
        const QString chosen = PathText(dir_->Path() / "out.png");
        const auto second = dir_->Path() / "out-2.png";
        // An older file standing where the second page's picture will go.
        nocturna::testing::WriteBytes(second, "an older picture");
        TFormReport::Hooks hooks;
        hooks.askFile = [&chosen](const QString&, const QString&, QWidget*) { return chosen; };
        TFormReport window(nullptr, BuildSystemReport(site.input, site.registry, ReportSite::kNow),
                           kWhen, hooks);
        QVERIFY(window.Document().PageCount() >= 2);

        QString question;
        // The question text is gathered from all labels in the box, then answered No.
        nocturna::testing::WhenModal<app::TFOkDialog>([&question](app::TFOkDialog& box) {
            for (QLabel* label : box.findChildren<QLabel*>()) {
                question += label->text();
            }
            box.NoButton()->click();
        });
        window.pictureItem->trigger();
        QVERIFY2(question.contains("out-2.png"), qPrintable(question));
        // After No, the older second-page file is untouched and not even the chosen file was
        // written, so nothing is written before the answer.
        QCOMPARE(nocturna::testing::ReadBytes(second), std::string("an older picture"));
        QVERIFY(!QFileInfo::exists(chosen));

        bool asked = false;
        nocturna::testing::WhenModal<app::TFOkDialog>([&asked](app::TFOkDialog& box) {
            asked = true;
            box.YesButton()->click();
        });
        // This time Yes is given, and the older file is replaced along with the chosen one.
        window.pictureItem->trigger();
        QVERIFY(asked);
        QVERIFY(!QImage(PathText(second)).isNull());
        QVERIFY(!QImage(chosen).isNull());
    }
};

QTEST_MAIN(ReportWindowTest)
#include "ReportWindowTest.moc"
