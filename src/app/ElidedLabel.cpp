#include "app/ElidedLabel.h"

#include <QResizeEvent>

namespace nocturna::app {
namespace {

// Enough to tell one item from another when the panel is at its narrowest.
constexpr const char* kLeastShown = "WWWW…";

}  // namespace

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::SetFullText(const QString& text) {
    full_ = text;
    Elide();
}

QSize ElidedLabel::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(kLeastShown), QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Elide();
}

void ElidedLabel::Elide() {
    const int room = contentsRect().width();
    setText(fontMetrics().elidedText(full_, Qt::ElideRight, room));
    setToolTip(IsElided() ? full_ : QString());
}

}  // namespace nocturna::app
