#pragma once
// The cell painting of a list whose rows are repainted whole, again and
// again: the list of parameters shown anew each time a job gives the window
// back. A cell's text is laid out once (shaped into glyphs, which is most of
// what painting a row costs) and drawn from that layout while the text, the
// font and the width stay the same. The cell looks exactly as the style
// paints it: background, selection, icon and focus are the style's own, and
// every cell the kept layout would not draw the same way (a selected or
// focused cell, wrapped, elided or several-line text) is painted by the
// style as before.
#include <QFont>
#include <QHash>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <memory>

class LaidOutTextDelegate : public QStyledItemDelegate
{
public:
    explicit LaidOutTextDelegate(QObject* parent = nullptr);
    ~LaidOutTextDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The layouts kept at most; beyond it they are laid out afresh.
    static constexpr int MaxKept = 2048;

private:
    struct Key
    {
        QString Text;
        int Width = 0;
        int Alignment = 0;
        int Direction = 0;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& key, size_t seed) noexcept
    {
        return qHashMulti(seed, key.Text, key.Width, key.Alignment, key.Direction);
    }
    const QTextLayout& Layout(const QStyleOptionViewItem& option, int width) const;

    // Kept for one font: a cell in another font starts the store anew.
    mutable QFont m_font;
    mutable QHash<Key, std::shared_ptr<QTextLayout>> m_layouts;
};
