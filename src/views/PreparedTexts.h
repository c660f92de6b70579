#pragma once

#include <optional>

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QStaticText>
#include <QString>
#include <QTransform>

namespace nocturna::views {

// Texts laid out in a font once while they are painted again and again (a grid's rows stay
// in sight for many frames, a chart's labels seldom change), not shaped and measured in every
// picture. Another font forgets them all; past `limit` texts they are forgotten and laid out
// anew.
class PreparedTexts {
  public:
    struct Text {
        QStaticText text;
        int width = 0;
    };

    explicit PreparedTexts(qsizetype limit) : limit_(limit) {}

    const Text& Get(const QString& text, const QFont& font) {
        if (!font_ || font != *font_) {
            texts_.clear();
            font_ = font;
            fontHeight_ = QFontMetrics(font).height();
        }
        const auto found = texts_.constFind(text);
        if (found != texts_.constEnd()) {
            return *found;
        }
        if (texts_.size() >= limit_) {
            texts_.clear();
        }
        Text laid{QStaticText(text), QFontMetrics(font).horizontalAdvance(text)};
        laid.text.setTextFormat(Qt::PlainText);
        laid.text.prepare(QTransform(), font);
        return *texts_.insert(text, std::move(laid));
    }

    // The height of the font of the last Get.
    int FontHeight() const { return fontHeight_; }

  private:
    qsizetype limit_;
    QHash<QString, Text> texts_;
    std::optional<QFont> font_;  // none until the first text
    int fontHeight_ = 0;
};

}  // namespace nocturna::views
