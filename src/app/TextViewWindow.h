#pragma once

#include <filesystem>

#include <QWidget>

class QPlainTextEdit;

namespace nocturna::app {

// A read-only view of the end of a log (at most its last 100000 bytes), newest lines in
// view. Its own top-level window; Escape closes it and it frees itself.
class TTextViewForm final : public QWidget {
  public:
    TTextViewForm(const QString& title, const std::filesystem::path& fileName);
    ~TTextViewForm() override;

    QPlainTextEdit* Text() const { return text_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QPlainTextEdit* text_;
    bool placed_ = false;
};

// Opens a view on the file when it exists; null otherwise.
TTextViewForm* ShowTextView(const QString& title, const std::filesystem::path& fileName);

}  // namespace nocturna::app
