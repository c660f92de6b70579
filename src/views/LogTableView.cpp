#include "views/LogTableView.h"

#include <QHeaderView>

namespace nocturna::views {

LogTableView::LayoutInputs LogTableView::Inputs() const {
    const QAbstractItemModel* rows = model();
    const QHeaderView* top = horizontalHeader();
    const QHeaderView* side = verticalHeader();
    return {rows != nullptr ? rows->rowCount(rootIndex()) : -1,
            rows != nullptr ? rows->columnCount(rootIndex()) : -1,
            width(),
            height(),
            top->length(),
            top->isHidden() ? -1 : top->sizeHint().height(),
            side->length(),
            side->isHidden() ? -1 : side->sizeHint().width(),
            static_cast<int>(verticalScrollMode()),
            static_cast<int>(horizontalScrollMode()),
            static_cast<int>(layoutDirection())};
}

void LogTableView::updateGeometries() {
    const LayoutInputs inputs = Inputs();
    if (laidOut_ && inputs == laidOutFor_) {
        return;
    }
    laidOut_ = true;
    laidOutFor_ = inputs;
    QTableView::updateGeometries();
}

}  // namespace nocturna::views
