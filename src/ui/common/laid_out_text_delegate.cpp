#include "ui/common/laid_out_text_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTextOption>

LaidOutTextDelegate::LaidOutTextDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

LaidOutTextDelegate::~LaidOutTextDelegate() = default;

const QTextLayout& LaidOutTextDelegate::Layout(const QStyleOptionViewItem& option, int width) const
{
    if (option.font != m_font) {
        m_layouts.clear();
        m_font = option.font;
    }
    const Key key {option.text, width, int(option.displayAlignment), int(option.direction)};
    if (const auto found = m_layouts.constFind(key); found != m_layouts.cend())
        return **found;
    if (m_layouts.size() >= MaxKept)
        m_layouts.clear();
    // The text laid out as the style lays out an item's text: unwrapped, in
    // the cell's direction and alignment, one line as wide as the cell's
    // text area, kept whole so that drawing it shapes nothing again.
    auto layout = std::make_shared<QTextLayout>(option.text, option.font);
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(option.direction);
    textOption.setAlignment(QStyle::visualAlignment(option.direction, option.displayAlignment));
    layout->setTextOption(textOption);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    return *m_layouts.insert(key, std::move(layout)).value();
}

void LaidOutTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QWidget* widget = cell.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // A selected or focused cell takes its text colour and frame from the
    // style, which may place them by the text; an edited, wrapped or
    // several-line one is laid out by the style's own rules.
    const bool plain = !cell.text.isEmpty() && !(cell.features & QStyleOptionViewItem::WrapText)
                       && !(cell.state & (QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_Editing))
                       && !cell.text.contains(QChar::LineSeparator) && !cell.text.contains(QLatin1Char('\n'));
    if (!plain) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The text's area as the style reckons it, less the margin the style
    // keeps on each side.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textArea = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget).adjusted(margin, 0, -margin, 0);
    const QTextLayout& layout = Layout(cell, textArea.width());
    // Text wider than the cell is elided, which the style does.
    if (layout.lineCount() != 1 || layout.lineAt(0).naturalTextWidth() > textArea.width()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // Everything but the text, as the style draws it.
    QStyleOptionViewItem rest = cell;
    rest.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &rest, painter, widget);
    // The text in the style's colour and place: the item's text colour of the
    // state, the line placed in the area by the cell's vertical alignment.
    QPalette::ColorGroup group = cell.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(cell.state & QStyle::State_Active))
        group = QPalette::Inactive;
    const QRect placed = QStyle::alignedRect(Qt::LayoutDirectionAuto, cell.displayAlignment,
                                             layout.boundingRect().size().toSize(), textArea);
    painter->save();
    painter->setClipRect(cell.rect);
    painter->setPen(cell.palette.color(group, QPalette::Text));
    layout.draw(painter, QPointF(textArea.x(), placed.top()));
    painter->restore();
}
