/*
 * Provides the tool bar's icons. Most are the current style's standard icons. The port and
 * application icons are a standard icon with a coloured dot painted in its corner by WithMark,
 * while the password padlock is drawn from scratch on a transparent square.
 */
#include "app/app_icons.h"

#include "link/commands.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

namespace {
constexpr int GlyphSize = 24;

// Fetches the style's pixmap at GlyphSize square; it is null when the style has no such icon.
QPixmap Standard(QStyle::StandardPixmap pixmap)
{
    return QApplication::style()->standardIcon(pixmap).pixmap(GlyphSize, GlyphSize);
}

QIcon WithMark(QStyle::StandardPixmap base, const QColor& mark)
{
    QPixmap pixmap = Standard(base);
    // A style without the base icon still gets the dot, on a blank transparent square.
    if (pixmap.isNull()) {
        pixmap = QPixmap(GlyphSize, GlyphSize);
        pixmap.fill(Qt::transparent);
    }
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(mark);
    // The dot is half the icon wide and sits in the lower right corner. For 24 pixels, d is 12 and
    // the circle's box runs from 11.5 to 23.5; the half-pixel offset keeps the black outline
    // inside the pixmap.
    const int d = pixmap.width() / 2;
    painter.drawEllipse(QRectF(pixmap.width() - d - 0.5, pixmap.height() - d - 0.5, d, d));
    return QIcon(pixmap);
}
} // namespace

QIcon ToolIcon(ToolGlyph glyph)
{
    // An unlisted glyph value gets SP_FileIcon. SaveTemplate and SaveTerminal share one icon.
    QStyle::StandardPixmap pixmap = QStyle::SP_FileIcon;
    switch (glyph) {
    case ToolGlyph::OpenTemplate:
        pixmap = QStyle::SP_DialogOpenButton;
        break;
    case ToolGlyph::SaveTemplate:
        pixmap = QStyle::SP_DialogSaveButton;
        break;
    case ToolGlyph::Totalizers:
        pixmap = QStyle::SP_FileDialogListView;
        break;
    case ToolGlyph::LinkTest:
        pixmap = QStyle::SP_BrowserReload;
        break;
    case ToolGlyph::AnyParameter:
        pixmap = QStyle::SP_FileDialogDetailedView;
        break;
    case ToolGlyph::InterfaceMode:
        pixmap = QStyle::SP_MediaSeekForward;
        break;
    case ToolGlyph::SaveTerminal:
        pixmap = QStyle::SP_DialogSaveButton;
        break;
    case ToolGlyph::ClearTerminal:
        pixmap = QStyle::SP_DialogResetButton;
        break;
    }
    return QApplication::style()->standardIcon(pixmap);
}

QIcon PortIcon(bool open)
{
    return WithMark(QStyle::SP_DriveNetIcon, open ? QColor(0, 190, 0) : QColor(220, 0, 0));
}

QIcon PasswordIcon(PasswordState state)
{
    QPixmap pixmap(GlyphSize, GlyphSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shackle: swung open while no password is entered, shut into the
    // body once one is. The body: grey with none, amber for a password not
    // yet taken by the controller, green with a tick once a write went
    // through with it.
    const bool shut = state != PasswordState::None;
    painter.setPen(QPen(QColor(90, 90, 90), 2.5));
    painter.setBrush(Qt::NoBrush);
    QPainterPath shackle;
    // When open, the shackle is raised 4 pixels: the left leg runs from 10 up to 4, and the right
    // stops at 5, clear of the body's top at 11.5, which shows the gap. When shut, the right leg
    // ends at 12, inside the body.
    const qreal lift = shut ? 0 : 4;
    shackle.moveTo(7, 12 - lift * 0.5);
    shackle.lineTo(7, 8 - lift);
    // Sweeping a 10-pixel box from 180 to 0 degrees bends the arch over the top, between x 7 and
    // 17.
    shackle.arcTo(QRectF(7, 3 - lift, 10, 10), 180, -180);
    shackle.lineTo(17, shut ? 12 : 9 - lift);
    painter.drawPath(shackle);
    painter.setPen(QPen(Qt::black, 1));
    const QColor body = state == PasswordState::Accepted ? QColor(40, 170, 60)
                        : state == PasswordState::Entered ? QColor(230, 180, 30)
                                                          : QColor(200, 200, 200);
    painter.setBrush(body);
    painter.drawRoundedRect(QRectF(4.5, 11.5, 15, 11), 2, 2);
    // The tick takes the keyhole's place once the password is accepted.
    if (state == PasswordState::Accepted) {
        painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(QPolygonF({QPointF(8, 17), QPointF(11, 20), QPointF(16, 14)}));
    } else {
        painter.setBrush(Qt::black);
        painter.drawEllipse(QRectF(10.5, 15, 3, 3));
    }
    return QIcon(pixmap);
}

QIcon ApplicationIcon()
{
    return WithMark(QStyle::SP_ComputerIcon, QColor(0, 120, 215));
}
