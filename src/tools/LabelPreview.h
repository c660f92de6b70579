#pragma once

#include <QWidget>

#include "tools/labels/LabelTemplate.h"

namespace nocturna::tools {

// A label drawn as it will print: the page in white on a grey ground, scaled to the widget.
class LabelPreview final : public QWidget {
  public:
    explicit LabelPreview(QWidget* parent = nullptr);

    void SetLabel(const LabelTemplate& label);
    const LabelTemplate& Label() const { return label_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    LabelTemplate label_;
};

}  // namespace nocturna::tools
