#pragma once

#include <QLabel>

namespace nocturna::app {

// A one-line label that shows as much of its text as its width allows, ending in "…", and
// offers the whole text as its tool tip while it is cut. It asks for no more width than a
// few characters, so a long text never widens the panel it sits in.
class ElidedLabel final : public QLabel {
  public:
    explicit ElidedLabel(QWidget* parent);

    void SetFullText(const QString& text);
    QString FullText() const { return full_; }
    bool IsElided() const { return text() != full_; }

    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Elide();

    QString full_;
};

}  // namespace nocturna::app
