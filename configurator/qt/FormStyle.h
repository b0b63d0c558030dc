// What the configurator's two windows share: their frame, their fonts, and placing a control at
// its pixel position within the client area.
#pragma once

#include <QFont>
#include <QRect>
#include <QWidget>

// A fixed single-line border with the system menu and the close box, no minimise or maximise box.
inline constexpr Qt::WindowFlags kFixedFrame =
    Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

// The windows' font: metric-compatible with the 8-point sans serif that the layout was made for.
inline QFont WindowFont() {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(8);
    return font;
}

// The station list's fixed-pitch font, 9 points.
inline QFont ListFont() {
    QFont font(QStringLiteral("Liberation Mono"));
    font.setPointSize(9);
    font.setStyleHint(QFont::Monospace);
    return font;
}

// Creates the control `name` of `parent` at `geometry`, in pixels within the client area.
template <class Control>
Control* PlaceControl(QWidget* parent, const char* name, const QRect& geometry) {
    auto* control = new Control(parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(geometry);
    return control;
}
