// A list painted from kept text layouts looks, pixel for pixel, as the
// style paints it: every kind of cell the parameter list has, enabled and
// greyed, with a row selected, narrowed until texts are elided, and again
// after every text changed under the kept layouts.
#include "ui/common/laid_out_text_delegate.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {
QIcon Dot()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setBrush(QColor(0, 128, 0));
    painter.drawEllipse(QRectF(3, 3, 10, 10));
    return QIcon(pixmap);
}

class LaidOutTextDelegateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        View = std::make_unique<QTreeWidget>();
        View->setColumnCount(4);
        View->setRootIsDecorated(false);
        View->setUniformRowHeights(true);
        View->setSelectionBehavior(QAbstractItemView::SelectRows);
        View->setAllColumnsShowFocus(true);
        View->header()->resizeSection(0, 40);
        View->header()->resizeSection(1, 50);
        View->header()->resizeSection(2, 260);
        View->resize(480, 260);
        // A number with the changed mark, a code, a Cyrillic name and a value;
        // grey and red rows, a right-aligned and a centred value, an empty
        // cell, a text of two lines and one too long for its column.
        const struct { const char* Cells[4]; QColor Colour; bool Mark; Qt::Alignment Value; } rows[] = {
            {{"1", "22", "Минимальная доза отпуска, л", "2,00"}, {}, false, Qt::AlignLeft | Qt::AlignVCenter},
            {{"2", "32", "Момент выключения клапана снижения, л (дискретность - 0,05л)", "0,25"}, {}, true,
             Qt::AlignRight | Qt::AlignVCenter},
            {{"3", "579", "Счетчик потерь связи с ТРК", "нет"}, QColor(128, 128, 128), false, Qt::AlignCenter},
            {{"4", "03", "Версия протокола\nсистемы управления", "Ошибка"}, QColor(255, 0, 0), true,
             Qt::AlignLeft | Qt::AlignVCenter},
            {{"5", "", "Протокол и версия ПО", ""}, {}, false, Qt::AlignLeft | Qt::AlignVCenter},
        };
        for (const auto& row : rows) {
            auto* item = new QTreeWidgetItem(View.get());
            for (int column = 0; column < 4; ++column) {
                item->setText(column, QString::fromUtf8(row.Cells[column]));
                if (row.Colour.isValid())
                    item->setForeground(column, row.Colour);
            }
            if (row.Mark)
                item->setIcon(0, Dot());
            item->setTextAlignment(3, row.Value);
        }
        View->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(View.get()));
    }

    QImage PaintedBy(QAbstractItemDelegate& delegate) const
    {
        View->setItemDelegate(&delegate);
        return View->grab().toImage();
    }

    // What the kept layouts paint against what the style paints; the kept
    // layouts are painted first, so a second look finds them kept.
    void ExpectPaintedAsTheStyleDoes() const
    {
        const QImage ours = PaintedBy(Ours);
        const QImage again = PaintedBy(Ours);
        const QImage style = PaintedBy(Stock);
        EXPECT_EQ(ours, style);
        EXPECT_EQ(again, style);
    }

    std::unique_ptr<QTreeWidget> View;
    mutable LaidOutTextDelegate Ours;
    mutable QStyledItemDelegate Stock;
};

TEST_F(LaidOutTextDelegateTest, CellsLookAsTheStylePaintsThem)
{
    const struct { const char* Name; std::function<void(QTreeWidget&)> Change; } cases[] = {
        {"as built", [](QTreeWidget&) {}},
        {"greyed", [](QTreeWidget& view) { view.setEnabled(false); }},
        {"a row selected and current",
         [](QTreeWidget& view) { view.setCurrentItem(view.topLevelItem(1)); }},
        {"narrowed until names and values are elided",
         [](QTreeWidget& view) {
             view.header()->resizeSection(2, 120);
             view.header()->resizeSection(3, 30);
         }},
        {"every text changed",
         [](QTreeWidget& view) {
             for (int row = 0; row < view.topLevelItemCount(); ++row)
                 for (int column = 0; column < 4; ++column)
                     view.topLevelItem(row)->setText(column, view.topLevelItem(row)->text(column) + QStringLiteral("7"));
         }},
        {"another font", [](QTreeWidget& view) { view.setFont(QFont(view.font().family(), 13, QFont::Bold)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Change(*View);
        ExpectPaintedAsTheStyleDoes();
    }
}

TEST_F(LaidOutTextDelegateTest, AFullStoreStartsAnewAndStillPaintsEveryText)
{
    View->setItemDelegate(&Ours);
    // More distinct texts than the store keeps, painted one after another.
    for (int round = 0; round * 5 <= LaidOutTextDelegate::MaxKept; ++round) {
        for (int row = 0; row < View->topLevelItemCount(); ++row)
            View->topLevelItem(row)->setText(3, QString::number(round * 5 + row));
        View->viewport()->repaint();
    }
    ExpectPaintedAsTheStyleDoes();
}
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
