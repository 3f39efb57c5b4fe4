#pragma once
// Tries the engineer's input on the main window the way a person would give
// it (clicks, a key, the wheel), each on a control that visibly reacts, and
// tells which of them the window took; the window is left as it was found.
// A window held by a job takes none of them, a free one takes them all.
#include "app/main_window.h"

#include <QApplication>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>

#include <string>
#include <vector>

using InputNames = std::vector<std::string>;

inline const InputNames& WindowInputs()
{
    static const InputNames inputs {"tab click", "Ctrl+Tab", "wheel on the tabs", "menu bar click",
                                    "language panel right click"};
    return inputs;
}

inline InputNames InputTheWindowTakes(TForm1& window)
{
    InputNames taken;
    auto* pages = window.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    QTabBar* tabs = pages->tabBar();
    const int page = pages->currentIndex();
    const int other = (page + 1) % pages->count();
    // Each page input is judged by the page shown, which is put back.
    auto pageChanged = [&](const char* input) {
        if (pages->currentIndex() != page)
            taken.push_back(input);
        pages->setCurrentIndex(page);
    };
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(other).center());
    pageChanged("tab click");
    QTest::keyClick(pages, Qt::Key_Tab, Qt::ControlModifier);
    pageChanged("Ctrl+Tab");
    const QPoint onTab = tabs->tabRect(page).center();
    const QPoint direction = page + 1 < pages->count() ? QPoint(0, -120) : QPoint(0, 120);
    QWheelEvent wheel(onTab, tabs->mapToGlobal(onTab), QPoint(), direction, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(tabs, &wheel);
    pageChanged("wheel on the tabs");
    // The menus: a popup opened is the input taken, and is closed again.
    auto popupOpened = [&](const char* input) {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            taken.push_back(input);
            popup->close();
        }
    };
    QMenuBar* bar = window.menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(bar->actions().first()).center());
    popupOpened("menu bar click");
    QTest::mouseClick(window.findChild<QWidget*>(QStringLiteral("pLng")), Qt::RightButton);
    popupOpened("language panel right click");
    return taken;
}
