/*
 * Declares the label template designer dialog, which edits its own copy of a LabelTemplate and
 * writes it to the file it was given. The constructor builds the widgets and fills them from the
 * template. Edits flow back through the private Take methods into label_, and each change marks
 * the dialog modified and redraws the preview. The public getters expose the widgets, the edited
 * copy and the modified flag.
 */
#pragma once

#include <filesystem>

#include "tools/labels/LabelTemplate.h"
#include "ui/PlacedDialog.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace nocturna::tools {

class LabelPreview;

// The label template designer ("Редактор этикетки"): the objects of the label with their
// positions, sizes, texts, fonts and bar-code settings, the page and its margins, and a
// live preview. "Сохранить" writes the template file; closing with changes asks first.
class LabelDesigner final : public app::PlacedDialog {
  public:
    // The template is taken by value into label_, so the caller's template is untouched; Label
    // returns the edited copy.
    LabelDesigner(QWidget* owner, LabelTemplate label, std::filesystem::path file);

    const LabelTemplate& Label() const { return label_; }
    // True from the first accepted edit until a successful Save.
    bool Modified() const { return modified_; }
    // Writes the file; false (and the operator told) when it cannot be written.
    bool Save();

    QListWidget* ObjectList() const { return objects_; }
    QPushButton* AddTextButton() const { return addText_; }
    QPushButton* AddBarcodeButton() const { return addBarcode_; }
    QPushButton* AddRectangleButton() const { return addRectangle_; }
    QPushButton* DeleteButton() const { return delete_; }
    QPushButton* SaveButton() const { return save_; }
    QPushButton* CloseButton() const { return close_; }
    QLineEdit* NameEdit() const { return name_; }
    QLineEdit* TextEdit() const { return text_; }
    QDoubleSpinBox* XEdit() const { return x_; }
    QDoubleSpinBox* YEdit() const { return y_; }
    QDoubleSpinBox* WidthEdit() const { return width_; }
    QDoubleSpinBox* HeightEdit() const { return height_; }
    QComboBox* FontEdit() const { return font_; }
    QDoubleSpinBox* FontSizeEdit() const { return fontSize_; }
    QCheckBox* BoldEdit() const { return bold_; }
    QComboBox* AlignEdit() const { return align_; }
    QDoubleSpinBox* RatioEdit() const { return ratio_; }
    QDoubleSpinBox* ZoomEdit() const { return zoom_; }
    QCheckBox* ShowTextEdit() const { return showText_; }
    QCheckBox* CheckDigitEdit() const { return checkDigit_; }
    QDoubleSpinBox* PageWidthEdit() const { return pageWidth_; }
    QDoubleSpinBox* PageHeightEdit() const { return pageHeight_; }
    LabelPreview* Preview() const { return preview_; }

    // Overridden because accept, reject and the Close button all end in done, so each way of
    // closing passes through the save question.
    void done(int result) override;

  private:
    QWidget* BuildObjectEditor();
    QWidget* BuildPageEditor();
    void FillList();
    void ShowObject(int row);
    void TakeObject();
    void TakePage();
    void AddObject(LabelObjectKind kind);
    void DeleteObject();
    void Changed();

    // The working copy: the editors write into it, and the preview and Save read from it.
    LabelTemplate label_;
    std::filesystem::path file_;
    bool modified_ = false;
    // While the editors are being filled from the model, their signals change nothing.
    bool filling_ = false;

    // These are created in the constructor itself, while the others are set by the Build methods,
    // so these carry no initialiser.
    QListWidget* objects_;
    QPushButton* addText_;
    QPushButton* addBarcode_;
    QPushButton* addRectangle_;
    QPushButton* delete_;
    QPushButton* save_;
    QPushButton* close_;
    QLineEdit* name_ = nullptr;
    QLineEdit* text_ = nullptr;
    QDoubleSpinBox* x_ = nullptr;
    QDoubleSpinBox* y_ = nullptr;
    QDoubleSpinBox* width_ = nullptr;
    QDoubleSpinBox* height_ = nullptr;
    QComboBox* font_ = nullptr;
    QDoubleSpinBox* fontSize_ = nullptr;
    QCheckBox* bold_ = nullptr;
    QCheckBox* italic_ = nullptr;
    QComboBox* align_ = nullptr;
    QDoubleSpinBox* ratio_ = nullptr;
    QDoubleSpinBox* zoom_ = nullptr;
    QCheckBox* showText_ = nullptr;
    QCheckBox* checkDigit_ = nullptr;
    QLineEdit* fill_ = nullptr;
    QLineEdit* frame_ = nullptr;
    QDoubleSpinBox* pageWidth_ = nullptr;
    QDoubleSpinBox* pageHeight_ = nullptr;
    QDoubleSpinBox* marginLeft_ = nullptr;
    QDoubleSpinBox* marginTop_ = nullptr;
    QDoubleSpinBox* marginRight_ = nullptr;
    QDoubleSpinBox* marginBottom_ = nullptr;
    // The object group box, disabled as a whole when no valid row is selected.
    QWidget* objectEditor_ = nullptr;
    LabelPreview* preview_;
};

}  // namespace nocturna::tools
