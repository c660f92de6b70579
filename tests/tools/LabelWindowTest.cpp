// Labels, offscreen: the picture of a label carries a Code 39 bar code that zbarimg reads,
// the label window fills "MemoName" and "BarCode", prints through the print dialog (a PDF
// printer here, read back with pdftotext), opens the designer in edit mode (which writes
// "Barcode.fr3" first), and the main window's label items ask for the texts, keep them in
// the settings and restore the built-in template.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <fstream>
#include <functional>
#include <memory>

#include "app/ModalAnswers.h"
#include "storage/Settings.h"
#include "support/ExternalTool.h"
#include "support/TempDir.h"
#include "tools/BarcodeWindow.h"
#include "tools/LabelCommands.h"
#include "tools/LabelDesigner.h"
#include "tools/LabelPainter.h"
#include "tools/LabelPreview.h"
#include "tools/labels/LabelTemplateFile.h"
#include "tools/labels/LabelTemplateText.h"
#include "ui/ConfirmDialog.h"
#include "ui/TextDialog.h"

using namespace nocturna;
using nocturna::testing::TempDir;
using nocturna::tools::LabelDesigner;
using nocturna::tools::TFormBarcode;

namespace {

using nocturna::testing::WhenModal;

// Converts a filesystem path to the QString that the Qt calls and the external-tool helpers take.
QString PathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// A print dialog that chooses a PDF file.
TFormBarcode::Hooks PrintTo(const QString& pdf, int* asked, bool accept = true) {
    // Only askPrinter and showError are set; the other hooks keep whatever defaults Hooks has.
    TFormBarcode::Hooks hooks;
    // No dialog is shown: the call is counted through asked, the printer is pointed at the PDF
    // file, and returning accept lets a test act out a cancelled dialog with false. The int behind
    // asked must outlive the window, which each test keeps on its own stack.
    hooks.askPrinter = [pdf, asked, accept](QPrinter& printer, QWidget*) {
        ++*asked;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return accept;
    };
    // QFAIL records the failure and returns from this lambda only, so the failing test still runs
    // on to its next check.
    hooks.showError = [](const QString& text) { QFAIL(qPrintable("unexpected error: " + text)); };
    return hooks;
}

}  // namespace

class LabelWindowTest : public QObject {
    Q_OBJECT

  private:
    // Made new in init and dropped in cleanup, so each test starts with no template file and a new
    // settings file.
    std::unique_ptr<TempDir> dir_;
    // The one path the window and the designer read and write; tests check whether it exists to
    // tell which step wrote it.
    std::filesystem::path TemplateFile() const { return dir_->Path() / "Barcode.fr3"; }

  private slots:
    void init() {
        dir_ = std::make_unique<TempDir>();
        // The settings file lives inside the test directory, so it goes away with it.
        OpenSettings(dir_->Path(), "Kandela.ini");
    }

    // Modal answers are checked first, and the settings are closed before the directory that holds
    // their file is removed.
    void cleanup() {
        nocturna::testing::ExpectModalsAnswered();
        CloseSettings();
        dir_.reset();
    }

    void theLabelPictureCarriesADecodableCode39() {
        struct Row {
            const char* serial;
            double ratio;
            double zoom;
        };
        for (const Row& row : {Row{"12345", 2.0, 1.4}, Row{"0000000000001", 2.0, 1.4},
                               Row{"SN-42/7", 3.0, 1.0}, Row{"98765", 2.5, 0.5}}) {
            // Each row starts from the built-in template, so one row's ratio and zoom never carry
            // over into the next.
            LabelTemplate label = BuiltinLabelTemplate();
            SetLabelObjectText(label, kLabelTypeObject, "БУС 010203");
            SetLabelObjectText(label, kLabelSerialObject, row.serial);
            FindLabelObject(label, kLabelSerialObject)->barcode.ratio = row.ratio;
            FindLabelObject(label, kLabelSerialObject)->barcode.zoom = row.zoom;
            const QImage image = tools::RenderLabelImage(label, 300);
            // 89 × 36 mm at 300 dpi.
            QCOMPARE(image.width(), 1051);
            // 89 / 25.4 × 300 ≈ 1051.2 and 36 / 25.4 × 300 ≈ 425.2, so both sides come to the
            // whole pixel counts checked here.
            QCOMPARE(image.height(), 425);
            // Every row overwrites the same file; the decoder reads it before the next row
            // renders.
            const QString png = PathText(dir_->Path() / "label.png");
            QVERIFY(image.save(png));
            // found is false when the external reader cannot be run, and missing then says why, so
            // the test fails with that message.
            const auto run = nocturna::testing::DecodeBarcodes(png);
            QVERIFY2(run.found, qPrintable(run.missing));
            QCOMPARE(run.exitCode, 0);
            // trimmed drops the newline after the reader's output; the decoder prefixes the
            // symbology name to the serial.
            QCOMPARE(QString::fromUtf8(run.output).trimmed(), QString("CODE-39:") + row.serial);
        }
    }

    void aBarcodeThatCannotBeEncodedShowsWhyInsteadOfBars() {
        LabelTemplate label = BuiltinLabelTemplate();
        // Code 39 has no Cyrillic letters, so this serial cannot be encoded as bars.
        SetLabelObjectText(label, kLabelSerialObject, "Серия 7");
        const QString png = PathText(dir_->Path() / "bad.png");
        QVERIFY(tools::RenderLabelImage(label, 300).save(png));
        const auto run = nocturna::testing::DecodeBarcodes(png);
        // Checking found first means an empty output shows that nothing was decoded, not that the
        // reader is absent.
        QVERIFY2(run.found, qPrintable(run.missing));
        QVERIFY(run.output.isEmpty());  // no bar code at all
    }

    void printModeFillsTheTwoObjectsAndPrints() {
        const QString pdf = PathText(dir_->Path() / "label.pdf");
        int asked = 0;
        TFormBarcode window(nullptr, dir_->Path(), "БУС 010203", "12345", TFormBarcode::Mode::Print,
                            PrintTo(pdf, &asked));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QString("Штрих-код"));
        QCOMPARE(window.objectName(), QString("FormBarcode"));
        // Print mode shows only the print button; edit mode is covered further down.
        QVERIFY(window.PrintButton()->isVisible());
        QVERIFY(!window.EditButton()->isVisible());
        // The third constructor argument goes into the object named MemoName and the fourth into
        // BarCode.
        QCOMPARE(FindLabelObject(window.Label(), "MemoName")->text, std::string("БУС 010203"));
        QCOMPARE(FindLabelObject(window.Label(), "BarCode")->text, std::string("12345"));
        QCOMPARE(window.Preview()->pageCount(), 1);

        // One click asks for a printer exactly once, prints, and closes the window as accepted.
        QTest::mouseClick(window.PrintButton(), Qt::LeftButton);
        QCOMPARE(asked, 1);
        QCOMPARE(window.result(), int(QDialog::Accepted));
        QVERIFY(!window.isVisible());
        const auto text = nocturna::testing::PdfText(pdf);
        QVERIFY2(text.found, qPrintable(text.missing));
        // The MemoName text is printed as text, so pdftotext can find it in the output.
        QVERIFY2(QString::fromUtf8(text.output).contains("БУС 010203"), text.output.constData());
        // Printing writes no template file.
        QVERIFY(!std::filesystem::exists(TemplateFile()));
    }

    void cancellingThePrintDialogLeavesTheWindowOpen() {
        const QString pdf = PathText(dir_->Path() / "never.pdf");
        int asked = 0;
        TFormBarcode window(nullptr, dir_->Path(), "БУС", "1", TFormBarcode::Mode::Print,
                            PrintTo(pdf, &asked, false));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // askPrinter returns false here, so nothing is printed and the window stays open, even
        // though the printer had already been given a file name.
        QTest::mouseClick(window.PrintButton(), Qt::LeftButton);
        QCOMPARE(asked, 1);
        QVERIFY(window.isVisible());
        QVERIFY(!QFileInfo::exists(pdf));
        // Escape rejects the window like any QDialog.
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
    }

    void aTemplateWithoutTheNamedObjectsSimplyDoesNotTakeTheTexts() {
        LabelTemplate own;
        LabelObject note;
        note.name = "Note";
        note.text = "Гарантия 5 лет";
        own.objects.push_back(note);
        std::string error;
        // The file must be on disk before the window is constructed, since the constructor loads
        // the template.
        QVERIFY(SaveLabelTemplate(TemplateFile(), own, error));
        int asked = 0;
        TFormBarcode window(nullptr, dir_->Path(), "БУС 010203", "777", TFormBarcode::Mode::Print,
                            PrintTo(PathText(dir_->Path() / "own.pdf"), &asked));
        // The template has neither MemoName nor BarCode, so neither text lands anywhere and the
        // loaded label equals what was saved.
        QCOMPARE(window.Label(), own);
    }

    void aDamagedTemplateIsReportedAndTheBuiltinLabelUsed() {
        // The temporary ofstream flushes and closes at the end of this statement, before the
        // window reads the file.
        std::ofstream(TemplateFile()) << "nocturna-label 1\npage width=zero height=1\n";
        QStringList errors;
        TFormBarcode::Hooks hooks;
        hooks.showError = [&errors](const QString& text) { errors << text; };
        TFormBarcode window(nullptr, dir_->Path(), "БУС", "55", TFormBarcode::Mode::Print, hooks);
        // The constructor reports the damaged file through showError exactly once.
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains("строка 2"), qPrintable(errors[0]));
        // The fallback is the built-in template with both texts filled in, as a missing file would
        // give.
        LabelTemplate expected = BuiltinLabelTemplate();
        SetLabelObjectText(expected, "MemoName", "БУС");
        SetLabelObjectText(expected, "BarCode", "55");
        QCOMPARE(window.Label(), expected);
        // The operator's file is left as it was.
        std::ifstream in(TemplateFile());
        std::string first;
        std::getline(in, first);
        QCOMPARE(first, std::string("nocturna-label 1"));
    }

    void editModeWritesTheTemplateAndTheDesignerChangesIt() {
        QVERIFY(!std::filesystem::exists(TemplateFile()));
        TFormBarcode::Hooks hooks;
        bool designerRan = false;
        hooks.showError = [](const QString& text) { QFAIL(qPrintable(text)); };
        // Run hands the designer to this hook rather than showing it itself; every check on the
        // designer happens inside the hook.
        hooks.runDesigner = [&](LabelDesigner& designer) {
            designerRan = true;
            // The file is there before the designer opens, with the texts of the label.
            LabelTemplate onDisk;
            std::string error;
            // The File result shows that the file itself was read, not the built-in template.
            QCOMPARE(LoadLabelTemplate(TemplateFile(), onDisk, error), LabelLoad::File);
            QCOMPARE(FindLabelObject(onDisk, "MemoName")->text, std::string("БУС 020304"));
            designer.show();
            QVERIFY(QTest::qWaitForWindowExposed(&designer));
            // The built-in template has three objects; row 1 is the MemoName text object.
            QCOMPARE(designer.ObjectList()->count(), 3);
            QCOMPARE(designer.ObjectList()->item(1)->text(), QString("MemoName  (текст)"));
            // Selecting a row loads that object's settings into the edit fields.
            designer.ObjectList()->setCurrentRow(1);
            QCOMPARE(designer.FontSizeEdit()->value(), 16.0);
            designer.FontSizeEdit()->setValue(20.0);
            designer.BoldEdit()->setChecked(true);
            designer.XEdit()->setValue(2.5);
            // Edits apply to the selected object at once; the preview already shows size 20 before
            // anything is saved.
            QCOMPARE(designer.Preview()->Label().objects[1].font.size, 20.0);
            // Row 2 is the bar code object, for which the ratio edit is enabled.
            designer.ObjectList()->setCurrentRow(2);
            QCOMPARE(designer.RatioEdit()->isEnabled(), true);
            designer.ZoomEdit()->setValue(1.2);
            // Adding a text makes a fourth object, selects it and names it Text1.
            QTest::mouseClick(designer.AddTextButton(), Qt::LeftButton);
            QCOMPARE(designer.ObjectList()->count(), 4);
            QCOMPARE(designer.NameEdit()->text(), QString("Text1"));
            // selectAll makes the typed text replace the new object's text instead of adding to
            // it.
            designer.TextEdit()->selectAll();
            QTest::keyClicks(designer.TextEdit(), "Velora 2026");
            QVERIFY(designer.Modified());
            // Saving writes the file and clears Modified; the close that follows then leaves
            // nothing unsaved.
            QTest::mouseClick(designer.SaveButton(), Qt::LeftButton);
            QVERIFY(!designer.Modified());
            QTest::mouseClick(designer.CloseButton(), Qt::LeftButton);
        };
        TFormBarcode window(nullptr, dir_->Path(), "БУС 020304", "42", TFormBarcode::Mode::Edit,
                            hooks);
        // Run returns only after the hook has run, so designerRan and the file can be checked
        // right away.
        window.Run();
        QVERIFY(designerRan);
        QVERIFY(!window.isVisible());
        LabelTemplate saved;
        std::string error;
        QCOMPARE(LoadLabelTemplate(TemplateFile(), saved, error), LabelLoad::File);
        // Indexes 1 and 2 are the built-in MemoName and bar code objects, and 3 is the text added
        // in the designer.
        QCOMPARE(saved.objects.size(), std::size_t(4));
        QCOMPARE(saved.objects[1].font.size, 20.0);
        QVERIFY(saved.objects[1].font.bold);
        QCOMPARE(saved.objects[1].x, 2.5);
        QCOMPARE(saved.objects[2].barcode.zoom, 1.2);
        QCOMPARE(saved.objects[3].text, std::string("Velora 2026"));
        // The window shows what the designer saved.
        QCOMPARE(window.Label().objects.size(), std::size_t(4));
    }

    void f3OpensTheDesignerFromThePrintWindow() {
        int opened = 0;
        TFormBarcode::Hooks hooks;
        hooks.runDesigner = [&opened](LabelDesigner& designer) {
            ++opened;
            // The designer receives the window's current label, here the three built-in objects,
            // since no template file exists.
            QCOMPARE(designer.Label().objects.size(), std::size_t(3));
        };
        TFormBarcode window(nullptr, dir_->Path(), "БУС", "1", TFormBarcode::Mode::Print, hooks);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // F3 opens the designer from the print window through the same runDesigner hook.
        QTest::keyClick(&window, Qt::Key_F3);
        QCOMPARE(opened, 1);
    }

    void labelItemAsksTypeAndSerialAndKeepsThem() {
        // The stored serial becomes the default text of the second dialog.
        Settings()->WriteString("SETUP", "BarSerNum", "100");
        QStringList prompts;
        // Each answer registers the next one before accepting, so the following dialog finds its
        // answer waiting when it opens.
        WhenModal<app::TextDialog>([&prompts](app::TextDialog& type) {
            prompts << type.windowTitle() << type.Edit()->text();
            type.Edit()->setText("БУС 777");
            WhenModal<app::TextDialog>([&prompts](app::TextDialog& serial) {
                prompts << serial.windowTitle() << serial.Edit()->text();
                serial.Edit()->setText("4242");
                WhenModal<TFormBarcode>([&prompts](TFormBarcode& window) {
                    prompts << QString::fromStdString(
                        FindLabelObject(window.Label(), "BarCode")->text);
                    // Rejecting the label window lets the command return, after the BarCode text
                    // has been recorded.
                    window.reject();
                });
                serial.accept();
            });
            type.accept();
        });
        tools::PrintLabelAsked(nullptr, *Settings(), dir_->Path());
        // Expected: the title and default text of each dialog, then the serial that reached
        // BarCode; the type default comes from no stored setting.
        QCOMPARE(prompts, QStringList({"Тип", "БУС 010203", "Серийный номер", "100", "4242"}));
        // Both answers are stored under SETUP, replacing the serial written above.
        QCOMPARE(Settings()->ReadString("SETUP", "BarType", ""), std::string("БУС 777"));
        QCOMPARE(Settings()->ReadString("SETUP", "BarSerNum", ""), std::string("4242"));
    }

    // Had the label window opened, nothing here would close it and the command would not
    // return.
    void cancellingTheSerialEndsTheCommandWithTheTypeKept() {
        WhenModal<app::TextDialog>([](app::TextDialog& type) {
            type.Edit()->setText("БУС 9");
            // No answer is registered for the label window, since cancelling the serial must end
            // the command before it opens.
            WhenModal<app::TextDialog>([](app::TextDialog& serial) { serial.reject(); });
            type.accept();
        });
        tools::PrintLabelAsked(nullptr, *Settings(), dir_->Path());
        // The type is kept because it was accepted before the serial was cancelled; BarSerNum is
        // never written.
        QCOMPARE(Settings()->ReadString("SETUP", "BarType", ""), std::string("БУС 9"));
        QVERIFY(!Settings()->KeyExists("SETUP", "BarSerNum"));
    }

    void printEditRestoreGivesTheBuiltinLabelAgain() {
        std::string error;
        LabelTemplate changed = BuiltinLabelTemplate();
        // Dropping the last object makes the file differ from the built-in template.
        changed.objects.pop_back();
        QVERIFY(SaveLabelTemplate(TemplateFile(), changed, error));
        // "Нет" keeps the file.
        WhenModal<app::TFOkDialog>([](app::TFOkDialog& box) { box.NoButton()->click(); });
        tools::RestoreLabelTemplateAsked(nullptr, dir_->Path());
        QVERIFY(std::filesystem::exists(TemplateFile()));
        QString question;
        WhenModal<app::TFOkDialog>([&question](app::TFOkDialog& box) {
            question = box.windowTitle();
            box.YesButton()->click();
        });
        // Yes deletes the file, which is why it no longer exists afterwards.
        tools::RestoreLabelTemplateAsked(nullptr, dir_->Path());
        QCOMPARE(question, QString("Внимание"));
        QVERIFY(!std::filesystem::exists(TemplateFile()));
        // With the file gone, a window built without hooks falls back to the built-in label, with
        // three objects and its own printer name.
        TFormBarcode window(nullptr, dir_->Path(), "БУС", "1", TFormBarcode::Mode::Print);
        QCOMPARE(window.Label().objects.size(), std::size_t(3));
        QCOMPARE(window.Label().printer, std::string("DYMO LabelWriter 400"));
    }
};

QTEST_MAIN(LabelWindowTest)
#include "LabelWindowTest.moc"
