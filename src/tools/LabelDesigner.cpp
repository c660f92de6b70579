/*
 * Builds and runs the label template editor: a list of the label's objects, an object form, a page
 * form and a live preview. Data moves one way at a time. The constructor and ShowObject copy the
 * model into the widgets with filling_ set, so the widgets' change signals are ignored. After
 * that, each edit signal calls TakeObject or TakePage, which write the whole current object or
 * page back into label_ and call Changed to mark it modified and repaint the preview. Adding and
 * deleting objects rebuild the list through FillList, and done asks about unsaved changes before
 * the dialog closes.
 */
#include "tools/LabelDesigner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QVBoxLayout>

#include "tools/LabelPreview.h"
#include "tools/labels/LabelTemplateFile.h"
#include "tools/labels/LabelTemplateText.h"
#include "ui/ConfirmDialog.h"
#include "ui/MessageDialog.h"
#include "ui/QtText.h"

namespace nocturna::tools {
namespace {

using app::Q;
using app::S;

// Largest coordinate or size, in millimetres, that any spin box accepts; position boxes also go
// this far below zero.
constexpr double kMaxMm = 1000.0;
constexpr int kDecimals = 1;
// Smallest width and height of a new object, used when the printable area is tiny.
constexpr double kMinNewObject = 1.0;
constexpr QSize kDesignSize(900, 560);

// A millimetre spin box from low to kMaxMm, with one decimal and steps of 0.5 mm. Position boxes
// keep the negative default low, while sizes and margins pass 0 or 1.
QDoubleSpinBox* MmBox(QWidget* parent, double low = -kMaxMm) {
    auto* box = new QDoubleSpinBox(parent);
    box->setRange(low, kMaxMm);
    box->setDecimals(kDecimals);
    box->setSingleStep(0.5);
    box->setSuffix(" мм");
    return box;
}

// Kind names shown in the object list; Text, and any value outside the three cases, fall through
// to "текст".
QString KindText(LabelObjectKind kind) {
    switch (kind) {
        case LabelObjectKind::Rectangle:
            return "прямоугольник";
        case LabelObjectKind::Barcode:
            return "штрих-код";
        case LabelObjectKind::Text:
            break;
    }
    return "текст";
}

QString ItemText(const LabelObject& object) {
    return Q(object.name) + "  (" + KindText(object.kind) + ")";
}

// A name of the kind not used yet: "Text1", "Text2", ...
std::string FreeName(const LabelTemplate& label, const std::string& stem) {
    // Tries stem1, stem2 and so on in order, so gaps are reused. For example, with Text1 and Text3
    // present the result is Text2.
    for (int n = 1;; ++n) {
        const std::string name = stem + std::to_string(n);
        if (FindLabelObject(label, name) == nullptr) {
            return name;
        }
    }
}

}  // namespace

// The template is moved into label_, and the window title shows only the file name, not its
// folder.
LabelDesigner::LabelDesigner(QWidget* owner, LabelTemplate label, std::filesystem::path file)
    : PlacedDialog(owner, "FormBarcodeDesigner"), label_(std::move(label)), file_(std::move(file)) {
    setWindowTitle("Редактор этикетки — " + Q(file_.filename().string()));
    resize(kDesignSize);

    // Every widget is created with this dialog or one of its children as parent, so Qt deletes
    // them together with the dialog.
    objects_ = new QListWidget(this);
    addText_ = new QPushButton("Текст", this);
    addBarcode_ = new QPushButton("Штрих-код", this);
    addRectangle_ = new QPushButton("Прямоугольник", this);
    delete_ = new QPushButton("Удалить", this);
    auto* listBox = new QGroupBox("Объекты", this);
    auto* listLayout = new QVBoxLayout(listBox);
    listLayout->addWidget(objects_);
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(addText_);
    addRow->addWidget(addBarcode_);
    listLayout->addLayout(addRow);
    auto* addRow2 = new QHBoxLayout;
    addRow2->addWidget(addRectangle_);
    addRow2->addWidget(delete_);
    listLayout->addLayout(addRow2);

    preview_ = new LabelPreview(this);
    save_ = new QPushButton("Сохранить", this);
    close_ = new QPushButton("Закрыть", this);

    auto* editors = new QVBoxLayout;
    editors->addWidget(BuildObjectEditor());
    editors->addWidget(BuildPageEditor());
    editors->addStretch(1);

    auto* top = new QHBoxLayout;
    top->addWidget(listBox, 1);
    top->addLayout(editors, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save_);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 3);
    layout->addWidget(preview_, 2);
    layout->addLayout(buttons);

    // Selecting a row fills the object form; the three add buttons differ only in the kind they
    // pass.
    connect(objects_, &QListWidget::currentRowChanged, this, &LabelDesigner::ShowObject);
    connect(addText_, &QPushButton::clicked, this, [this] { AddObject(LabelObjectKind::Text); });
    connect(addBarcode_, &QPushButton::clicked, this,
            [this] { AddObject(LabelObjectKind::Barcode); });
    connect(addRectangle_, &QPushButton::clicked, this,
            [this] { AddObject(LabelObjectKind::Rectangle); });
    connect(delete_, &QPushButton::clicked, this, &LabelDesigner::DeleteObject);
    connect(save_, &QPushButton::clicked, this, &LabelDesigner::Save);
    // Close goes through reject and therefore through done, where unsaved changes are asked about.
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);

    // While filling_ is set, the page boxes' valueChanged does nothing in TakePage. Otherwise each
    // box set one by one would test a half-set page and mark the template modified before any
    // edit.
    filling_ = true;
    pageWidth_->setValue(label_.page.width);
    pageHeight_->setValue(label_.page.height);
    marginLeft_->setValue(label_.page.marginLeft);
    marginTop_->setValue(label_.page.marginTop);
    marginRight_->setValue(label_.page.marginRight);
    marginBottom_->setValue(label_.page.marginBottom);
    filling_ = false;
    // FillList blocks the list's signals, so the first row is selected and ShowObject is called
    // explicitly. An empty label leaves row -1 and a disabled object form.
    FillList();
    objects_->setCurrentRow(label_.objects.empty() ? -1 : 0);
    ShowObject(objects_->currentRow());
    preview_->SetLabel(label_);
}

QWidget* LabelDesigner::BuildObjectEditor() {
    auto* box = new QGroupBox("Объект", this);
    auto* form = new QFormLayout(box);
    name_ = new QLineEdit(box);
    text_ = new QLineEdit(box);
    // Four bytes per character at most, so what is typed always fits the file's limit.
    const int longest = static_cast<int>(kMaxLabelTextBytes / 4);
    name_->setMaxLength(longest);
    text_->setMaxLength(longest);
    x_ = MmBox(box);
    y_ = MmBox(box);
    width_ = MmBox(box, 0.0);
    height_ = MmBox(box, 0.0);
    font_ = new QComboBox(box);
    font_->setEditable(true);
    // The font box lists the installed families but is editable, so a family not installed on this
    // machine can still be typed or kept.
    font_->addItems(QFontDatabase::families());
    font_->lineEdit()->setMaxLength(longest);
    fontSize_ = new QDoubleSpinBox(box);
    // Font size in points, from 1 to 400.
    fontSize_->setRange(1.0, 400.0);
    fontSize_->setDecimals(kDecimals);
    bold_ = new QCheckBox("Жирный", box);
    italic_ = new QCheckBox("Курсив", box);
    align_ = new QComboBox(box);
    align_->addItems({"Слева", "По центру", "Справа"});
    ratio_ = new QDoubleSpinBox(box);
    // The wide-to-narrow bar ratio is kept between 2 and 3.
    ratio_->setRange(2.0, 3.0);
    ratio_->setSingleStep(0.1);
    zoom_ = new QDoubleSpinBox(box);
    zoom_->setRange(0.1, 20.0);
    zoom_->setSingleStep(0.1);
    showText_ = new QCheckBox("Текст под штрихами", box);
    checkDigit_ = new QCheckBox("Контрольный символ", box);
    // One validator serves both colour edits: the text is either empty or # followed by six hex
    // digits, so a colour can be cleared.
    const auto* colour =
        new QRegularExpressionValidator(QRegularExpression("(#[0-9A-Fa-f]{6})?"), box);
    fill_ = new QLineEdit(box);
    fill_->setValidator(colour);
    fill_->setPlaceholderText("#rrggbb или пусто");
    frame_ = new QLineEdit(box);
    frame_->setValidator(colour);
    frame_->setPlaceholderText("#rrggbb или пусто");

    form->addRow("Имя", name_);
    form->addRow("Текст", text_);
    auto* position = new QHBoxLayout;
    position->addWidget(x_);
    position->addWidget(y_);
    form->addRow("X, Y", position);
    auto* size = new QHBoxLayout;
    size->addWidget(width_);
    size->addWidget(height_);
    form->addRow("Ширина, высота", size);
    form->addRow("Шрифт", font_);
    auto* style = new QHBoxLayout;
    style->addWidget(fontSize_);
    style->addWidget(bold_);
    style->addWidget(italic_);
    form->addRow("Размер", style);
    form->addRow("Выравнивание", align_);
    form->addRow("Широкий / узкий штрих", ratio_);
    form->addRow("Масштаб штрих-кода", zoom_);
    auto* barcodeFlags = new QHBoxLayout;
    barcodeFlags->addWidget(showText_);
    barcodeFlags->addWidget(checkDigit_);
    form->addRow("", barcodeFlags);
    form->addRow("Заливка", fill_);
    form->addRow("Рамка", frame_);

    // textEdited fires only on typing, not on setText. Spin boxes, check boxes and combo boxes do
    // signal when set from code, which is what filling_ guards against.
    for (QLineEdit* edit : {name_, text_, fill_, frame_}) {
        connect(edit, &QLineEdit::textEdited, this, &LabelDesigner::TakeObject);
    }
    for (QDoubleSpinBox* spin : {x_, y_, width_, height_, fontSize_, ratio_, zoom_}) {
        connect(spin, &QDoubleSpinBox::valueChanged, this, &LabelDesigner::TakeObject);
    }
    for (QCheckBox* check : {bold_, italic_, showText_, checkDigit_}) {
        connect(check, &QCheckBox::toggled, this, &LabelDesigner::TakeObject);
    }
    // Any change of the font text, whether typed or picked from the list, updates the object.
    connect(font_, &QComboBox::currentTextChanged, this, &LabelDesigner::TakeObject);
    connect(align_, &QComboBox::currentIndexChanged, this, &LabelDesigner::TakeObject);
    // Kept so that ShowObject can enable or disable the whole object form at once.
    objectEditor_ = box;
    return box;
}

QWidget* LabelDesigner::BuildPageEditor() {
    auto* box = new QGroupBox("Страница", this);
    auto* form = new QFormLayout(box);
    // The page must be at least 1 mm in each direction; margins may be 0.
    pageWidth_ = MmBox(box, 1.0);
    pageHeight_ = MmBox(box, 1.0);
    marginLeft_ = MmBox(box, 0.0);
    marginTop_ = MmBox(box, 0.0);
    marginRight_ = MmBox(box, 0.0);
    marginBottom_ = MmBox(box, 0.0);
    auto* size = new QHBoxLayout;
    size->addWidget(pageWidth_);
    size->addWidget(pageHeight_);
    form->addRow("Ширина, высота", size);
    auto* margins = new QHBoxLayout;
    for (QDoubleSpinBox* margin : {marginLeft_, marginTop_, marginRight_, marginBottom_}) {
        margins->addWidget(margin);
    }
    form->addRow("Поля: слева, сверху, справа, снизу", margins);
    for (QDoubleSpinBox* spin :
         {pageWidth_, pageHeight_, marginLeft_, marginTop_, marginRight_, marginBottom_}) {
        connect(spin, &QDoubleSpinBox::valueChanged, this, &LabelDesigner::TakePage);
    }
    return box;
}

void LabelDesigner::FillList() {
    // Keeps the selection across the rebuild where it can. With signals blocked, clearing and
    // refilling do not reach ShowObject. The old row is clamped to the new last row: row 4 of five
    // objects becomes row 3 after a delete, and -1 stays -1.
    const int row = objects_->currentRow();
    const QSignalBlocker blocker(objects_);
    objects_->clear();
    for (const LabelObject& object : label_.objects) {
        objects_->addItem(ItemText(object));
    }
    objects_->setCurrentRow(std::min(row, objects_->count() - 1));
}

void LabelDesigner::ShowObject(int row) {
    // Rows out of range, including -1 for an empty list, disable the form and the delete button
    // and leave the old values in the widgets.
    const bool valid = row >= 0 && row < static_cast<int>(label_.objects.size());
    objectEditor_->setEnabled(valid);
    delete_->setEnabled(valid);
    if (!valid) {
        return;
    }
    const LabelObject& object = label_.objects[static_cast<std::size_t>(row)];
    // filling_ stays set while each widget is loaded, so their change signals cannot write
    // half-loaded values back into the object.
    filling_ = true;
    name_->setText(Q(object.name));
    text_->setText(Q(object.text));
    x_->setValue(object.x);
    y_->setValue(object.y);
    width_->setValue(object.width);
    height_->setValue(object.height);
    font_->setEditText(Q(object.font.family));
    fontSize_->setValue(object.font.size);
    bold_->setChecked(object.font.bold);
    italic_->setChecked(object.font.italic);
    // Here and in TakeObject the combo index and the LabelAlign value are treated as the same
    // number.
    align_->setCurrentIndex(static_cast<int>(object.align));
    ratio_->setValue(object.barcode.ratio);
    zoom_->setValue(object.barcode.zoom);
    showText_->setChecked(object.barcode.showText);
    checkDigit_->setChecked(object.barcode.checkDigit);
    fill_->setText(Q(object.fill));
    frame_->setText(Q(object.frame));
    // Which fields apply depends on the kind: text and font for text and bar codes, bar settings
    // for bar codes only, and fill and frame for rectangles only.
    const bool rectangle = object.kind == LabelObjectKind::Rectangle;
    const bool barcode = object.kind == LabelObjectKind::Barcode;
    text_->setEnabled(!rectangle);
    for (QWidget* widget : {static_cast<QWidget*>(font_), static_cast<QWidget*>(fontSize_),
                            static_cast<QWidget*>(bold_), static_cast<QWidget*>(italic_),
                            static_cast<QWidget*>(align_)}) {
        widget->setEnabled(!rectangle);
    }
    for (QWidget* widget : {static_cast<QWidget*>(ratio_), static_cast<QWidget*>(zoom_),
                            static_cast<QWidget*>(showText_), static_cast<QWidget*>(checkDigit_)}) {
        widget->setEnabled(barcode);
    }
    fill_->setEnabled(rectangle);
    frame_->setEnabled(rectangle);
    filling_ = false;
}

// Every field of the form is copied back on any single change, so the object always matches the
// form. The row comes from the list's current row, not from the signal's sender.
void LabelDesigner::TakeObject() {
    const int row = objects_->currentRow();
    if (filling_ || row < 0 || row >= static_cast<int>(label_.objects.size())) {
        return;
    }
    LabelObject& object = label_.objects[static_cast<std::size_t>(row)];
    object.name = S(name_->text());
    object.text = S(text_->text());
    object.x = x_->value();
    object.y = y_->value();
    object.width = width_->value();
    object.height = height_->value();
    object.font.family = S(font_->currentText());
    object.font.size = fontSize_->value();
    object.font.bold = bold_->isChecked();
    object.font.italic = italic_->isChecked();
    // The clamp keeps the alignment valid even when the combo reports -1 or an index past its
    // three items.
    object.align = static_cast<LabelAlign>(std::clamp(align_->currentIndex(), 0, 2));
    object.barcode.ratio = ratio_->value();
    object.barcode.zoom = zoom_->value();
    object.barcode.showText = showText_->isChecked();
    object.barcode.checkDigit = checkDigit_->isChecked();
    // Half-typed colours wait until they are whole.
    if (fill_->hasAcceptableInput()) {
        object.fill = S(fill_->text());
    }
    if (frame_->hasAcceptableInput()) {
        object.frame = S(frame_->text());
    }
    // The list item is renamed in place rather than through FillList, which keeps the selection
    // and avoids a rebuild on each keystroke.
    objects_->item(row)->setText(ItemText(object));
    Changed();
}

void LabelDesigner::TakePage() {
    if (filling_) {
        return;
    }
    // Works on a copy, so page fields without a box here are kept and label_ stays as it was if
    // the check below rejects the page.
    LabelPage page = label_.page;
    page.width = pageWidth_->value();
    page.height = pageHeight_->value();
    page.marginLeft = marginLeft_->value();
    page.marginTop = marginTop_->value();
    page.marginRight = marginRight_->value();
    page.marginBottom = marginBottom_->value();
    // The orientation follows the sizes: 58 by 40 mm is landscape, while equal sides count as
    // portrait.
    page.landscape = page.width > page.height;
    // Margins that leave no room are not taken; the file could not be read back.
    if (page.PrintableWidth() <= 0.0 || page.PrintableHeight() <= 0.0) {
        return;
    }
    label_.page = page;
    Changed();
}

void LabelDesigner::AddObject(LabelObjectKind kind) {
    LabelObject object;
    object.kind = kind;
    // A new object takes half the printable width and a third of the printable height, at least 1
    // mm each. On a 58 mm page with 2 mm side margins, that is 54 / 2 = 27 mm wide.
    object.width = std::max(kMinNewObject, label_.page.PrintableWidth() / 2.0);
    object.height = std::max(kMinNewObject, label_.page.PrintableHeight() / 3.0);
    switch (kind) {
        case LabelObjectKind::Text:
            object.name = FreeName(label_, "Text");
            object.text = "Текст";
            break;
        case LabelObjectKind::Barcode:
            object.name = FreeName(label_, "Barcode");
            object.text = "0000000000001";
            break;
        case LabelObjectKind::Rectangle:
            object.name = FreeName(label_, "Rect");
            object.frame = "#000000";
            break;
    }
    // At the object limit the button does nothing and shows no message.
    if (label_.objects.size() >= kMaxLabelObjects) {
        return;
    }
    label_.objects.push_back(object);
    FillList();
    // The new last row always differs from the row FillList kept, and signals are no longer
    // blocked, so currentRowChanged fires and ShowObject loads the new object.
    objects_->setCurrentRow(static_cast<int>(label_.objects.size()) - 1);
    Changed();
}

void LabelDesigner::DeleteObject() {
    const int row = objects_->currentRow();
    if (row < 0 || row >= static_cast<int>(label_.objects.size())) {
        return;
    }
    // After the erase, FillList keeps the same row or moves to the new last one. ShowObject is
    // called explicitly because the list's signals were blocked. Deleting the only object leaves
    // row -1 and a disabled form.
    label_.objects.erase(label_.objects.begin() + row);
    FillList();
    ShowObject(objects_->currentRow());
    Changed();
}

void LabelDesigner::Changed() {
    // Every change redraws the whole preview from the model.
    modified_ = true;
    preview_->SetLabel(label_);
}

bool LabelDesigner::Save() {
    std::string error;
    // On failure modified_ stays set, so closing will still ask.
    if (!SaveLabelTemplate(file_, label_, error)) {
        app::ShowMessage(this, "Шаблон этикетки не сохранён:\n" + Q(error), "Ошибка",
                         app::MessageKind::Error);
        return false;
    }
    modified_ = false;
    return true;
}

void LabelDesigner::done(int result) {
    // Closing goes ahead when nothing changed, when the operator declines to save, or when the
    // save succeeds. Only a failed save keeps the dialog open, with the edits still in it.
    if (modified_ &&
        app::Confirm(this, "Шаблон этикетки изменён.\nСохранить изменения ?", "Внимание") &&
        !Save()) {
        return;
    }
    PlacedDialog::done(result);
}

}  // namespace nocturna::tools
