/*
 * Builds the update offer: a line with the running version, an "Обновить" button that accepts the
 * dialog, and a tree of the newer versions. Each version is a top-level row whose children are its
 * changes. Every row gets a small round icon drawn here from a colour and a glyph chosen by index.
 */
#include "tools/UpgradeWindow.h"

#include <array>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/QtText.h"

namespace nocturna::tools {
namespace {

constexpr int kIconSize = 16;

// The list's icons by index: 0 for a version, 1 to 10 for the change markers
// "+", "*", "-", "@", "!", ".", "#", "$", "%", "^".
QIcon HistoryIcon(int index) {
    struct Look {
        QColor colour;
        char glyph;
    };
    static const std::array<Look, 11> kLooks = {{
        {QColor(0x2a, 0x5d, 0xb0), 'V'},
        {QColor(0x2e, 0x9d, 0x4f), '+'},
        {QColor(0x3a, 0x7b, 0xd5), '*'},
        {QColor(0xc0, 0x39, 0x2b), '-'},
        {QColor(0x7f, 0x8c, 0x8d), '@'},
        {QColor(0xe6, 0x7e, 0x22), '!'},
        {QColor(0x95, 0xa5, 0xa6), '.'},
        {QColor(0x8e, 0x44, 0xad), '#'},
        {QColor(0x16, 0xa0, 0x85), '$'},
        {QColor(0xd3, 0x54, 0x00), '%'},
        {QColor(0x2c, 0x3e, 0x50), '^'},
    }};
    // Any index outside 0..10 falls back to look 4, the grey '@'. A negative index turns into a
    // huge unsigned value when cast, so -1 lands there too.
    const Look& look =
        kLooks[static_cast<std::size_t>(index) < kLooks.size() ? static_cast<std::size_t>(index)
                                                               : 4];
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.colour);
    // A 14-pixel disc inset by one pixel on each side, with the glyph centred over the whole
    // 16-pixel square.
    painter.drawEllipse(1, 1, kIconSize - 2, kIconSize - 2);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(11);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, kIconSize, kIconSize), Qt::AlignCenter, QString(look.glyph));
    return QIcon(pixmap);
}

}  // namespace

TFormUpgrade::TFormUpgrade(QWidget* owner, ProgramVersion running,
                           const std::vector<HistoryVersion>& newer)
    : QDialog(owner) {
    setObjectName("FormUpgrade");
    setWindowTitle("Обновление программы");
    version_ = new QLabel("Установлена версия " + app::Q(VersionText(running)), this);
    update_ = new QPushButton("Обновить", this);
    connect(update_, &QPushButton::clicked, this, &QDialog::accept);

    tree_ = new QTreeWidget(this);
    tree_->setHeaderHidden(true);
    tree_->setMinimumSize(520, 300);
    // Versions keep the order they are given in. A change's icon number picks its look, so an
    // unknown number still gets the fallback icon.
    for (const HistoryVersion& entry : newer) {
        auto* top = new QTreeWidgetItem(tree_, QStringList{app::Q(HistoryTitle(entry))});
        top->setIcon(0, HistoryIcon(0));
        for (const HistoryChange& change : entry.changes) {
            auto* item = new QTreeWidgetItem(top, QStringList{app::Q(change.text)});
            item->setIcon(0, HistoryIcon(change.icon));
        }
    }
    // Expanded so every change is visible without clicking, and the first version is selected when
    // there is one.
    tree_->expandAll();
    if (tree_->topLevelItemCount() > 0) {
        tree_->setCurrentItem(tree_->topLevelItem(0));
    }

    auto* top = new QHBoxLayout;
    top->addWidget(version_, 1);
    top->addWidget(update_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(tree_, 1);
}

}  // namespace nocturna::tools
