// The unit tree's drawing: its pictures, and an item's label and picture
// shown again.
#include <QPainter>
#include <QPixmap>

#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/TreeItemTemplate.h"

namespace {

// One picture: a 24 x 16 symbol in the colour of the state.
QIcon Picture(int index)
{
    QPixmap pixmap(24, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (index == 0) {
        // The server: a tower with two drive bays.
        p.setBrush(QColor(90, 100, 120));
        p.setPen(QColor(40, 40, 50));
        p.drawRect(7, 1, 10, 14);
        p.setBrush(QColor(140, 220, 140));
        p.drawRect(9, 3, 6, 2);
        p.drawRect(9, 7, 6, 2);
        return QIcon(pixmap);
    }
    if (index == 41 || index == 42 || index == 43) {
        const QColor fill = index == 42 ? QColor(120, 170, 230) : index == 43 ? QColor(235, 200, 90)
                                                                               : QColor(200, 200, 200);
        p.setPen(fill.darker(160));
        p.setBrush(fill);
        p.drawRect(3, 4, 18, 11);
        p.drawRect(3, 2, 8, 3);
        return QIcon(pixmap);
    }
    // Units: rows of 10 from 1 (other state), 11 (offline), 21 (ready),
    // 31 (default configuration); pairs of family, odd = SNMPv3.
    const int row = (index - 1) / 10;
    const int within = (index - 1) % 10;
    const int family = within / 2;
    const bool v3 = within % 2 == 1;
    const QColor state[] = {QColor(230, 180, 40), QColor(150, 150, 150), QColor(60, 170, 70), QColor(70, 120, 220)};
    const QColor colour = state[row < 4 ? row : 0];
    p.setPen(colour.darker(170));
    p.setBrush(colour);
    switch (family) {
    case 1:
        p.drawEllipse(4, 2, 14, 12);
        break;
    case 2:
        p.drawRoundedRect(3, 4, 16, 9, 3, 3);
        p.drawRect(7, 1, 8, 3);
        break;
    case 3:
        p.drawPolygon(QPolygon({QPoint(11, 1), QPoint(20, 14), QPoint(2, 14)}));
        break;
    case 4:
        p.drawRect(5, 2, 12, 12);
        p.drawLine(5, 8, 17, 8);
        break;
    default:
        p.drawRoundedRect(2, 4, 18, 9, 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(5, 7, 2, 2);
        p.drawRect(9, 7, 2, 2);
        break;
    }
    if (row == 1) {
        // Offline: the symbol struck through, so the state does not rest on
        // its colour alone.
        p.setPen(QPen(QColor(40, 40, 40), 2.5));
        p.drawLine(2, 15, 20, 1);
        p.setPen(QPen(Qt::white, 1));
        p.drawLine(3, 13, 18, 1);
    }
    if (v3) {
        // A small lock for SNMPv3 units.
        p.setPen(QColor(60, 60, 60));
        p.setBrush(QColor(250, 230, 120));
        p.drawRect(17, 9, 6, 6);
        p.setBrush(Qt::NoBrush);
        p.drawArc(18, 5, 4, 7, 0, 180 * 16);
    }
    return QIcon(pixmap);
}

} // namespace

const std::vector<QIcon>& TreeImages()
{
    static const std::vector<QIcon> images = [] {
        std::vector<QIcon> all;
        for (int i = 0; i < 44; ++i) {
            all.push_back(Picture(i));
        }
        return all;
    }();
    return images;
}

void CTreeItemTemplate::RefreshItem(bool recursive)
{
    if (m_item == nullptr) {
        return;
    }
    m_item->setText(0, QString::fromStdString(GetLabel()));
    const std::vector<QIcon>& images = TreeImages();
    const int image = GetImage();
    if (image >= 0 && image < static_cast<int>(images.size())) {
        m_item->setIcon(0, images[image]);
    }
    if (recursive) {
        for (int i = 0; i < m_item->childCount(); ++i) {
            if (CTreeItemTemplate* child = CLeftView::TemplateOf(m_item->child(i))) {
                child->RefreshItem(true);
            }
        }
    }
}
